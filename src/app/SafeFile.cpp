#include "SafeFile.h"

#include <filesystem>

namespace SafeFile
{
    bool replace (const juce::File& target, const void* data, size_t size)
    {
        std::error_code error;
        const std::filesystem::path path (reinterpret_cast<const char8_t*> (target.getFullPathName().toRawUTF8()));
        const auto status = std::filesystem::status (path, error);
        if (! error && std::filesystem::exists (status) && ! std::filesystem::is_regular_file (status))
            return false;

        // JUCE's own File writers (XmlElement::writeTo, PropertiesFile::save) miss a short write,
        // as on a disk that fills up, and rename the truncated file over the old one. Unbuffered,
        // a short write fails here, and the size is checked again before the rename.
        juce::TemporaryFile temp (target);
        {
            juce::FileOutputStream out (temp.getFile(), 0);
            if (! out.openedOk() || (size > 0 && ! out.write (data, size)))
                return false;
            out.flush();
            if (out.getStatus().failed())
                return false;
        }

        return temp.getFile().getSize() == (juce::int64) size && temp.overwriteTargetFileWithTemporary();
    }
} // namespace SafeFile
