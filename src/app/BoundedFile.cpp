/*
 * Classifies a path first and opens it only afterwards: read lets kindOf turn away whatever is not
 * a regular file, then tests the size before opening and once more by the bytes that arrive.
 */
#include "BoundedFile.h"

#include <filesystem>

namespace BoundedFile
{
    Kind kindOf (const juce::File& file)
    {
        std::error_code error;
        // The char8_t cast has the path taken as UTF-8 whatever the platform's narrow encoding.
        // The error_code overload below reports trouble without throwing, so a path that cannot be
        // examined counts as missing.
        const std::filesystem::path path (reinterpret_cast<const char8_t*> (file.getFullPathName().toRawUTF8()));
        const auto status = std::filesystem::status (path, error);
        if (error || ! std::filesystem::exists (status))
            return Kind::missing;
        if (std::filesystem::is_regular_file (status))
            return Kind::regular;
        if (std::filesystem::is_directory (status))
            return Kind::folder;
        return Kind::other;
    }

    juce::Result read (const juce::File& file, juce::MemoryBlock& data)
    {
        // Emptied first because readIntoMemoryBlock appends; a refusal thus leaves the caller no
        // old bytes.
        data.reset();
        switch (kindOf (file))
        {
            case Kind::missing: return juce::Result::fail ("the file does not exist");
            case Kind::folder:  return juce::Result::fail ("it is a folder, not a file");
            case Kind::other:   return juce::Result::fail ("it is not a regular file (a pipe or a device)");
            case Kind::regular: break;
        }

        const juce::String tooLarge ("the file is larger than 1 MiB");
        if (file.getSize() > maxSize)
            return juce::Result::fail (tooLarge);

        juce::FileInputStream in (file);
        if (! in.openedOk())
            return juce::Result::fail ("the file cannot be read");

        // One byte more than allowed tells a file that grew since its size was read.
        if (in.readIntoMemoryBlock (data, maxSize + 1) > (size_t) maxSize)
        {
            data.reset();
            return juce::Result::fail (tooLarge);
        }
        return juce::Result::ok();
    }
} // namespace BoundedFile
