/*
 * Turns a byte stream of back-to-back System Exclusive messages into mapping messages and writes
 * them out again. Reading goes through a bounded file read, then parse, which accepts the whole
 * input or nothing. A failure leaves the caller's list empty, and writing goes through a replacing
 * save.
 */
#include "SysexFile.h"
#include "BoundedFile.h"
#include "SafeFile.h"

namespace SysexFile
{
    juce::Result parse (const void* data, size_t size, std::vector<MappingMessage>& messages)
    {
        messages.clear();
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        std::vector<MappingMessage> found;

        size_t i = 0;
        while (i < size)
        {
            const auto where = "at byte " + juce::String ((juce::int64) i);
            if (bytes[i] != 0xF0)
                return juce::Result::fail ("no System Exclusive message starts " + where);

            // The message ends at the first F7; any other status byte before it means it was cut off.
            size_t end = i + 1;
            // Data bytes are below 0x80, so the scan stops at the first status byte or at the end
            // of the input.
            while (end < size && bytes[end] < 0x80)
                ++end;
            if (end >= size || bytes[end] != 0xF7)
                return juce::Result::fail ("the message " + where + " is cut off");

            // With F0 at byte 0 and F7 at byte 39 the length is 40, and the next message must
            // start at byte 40.
            const int length = (int) (end - i + 1);
            const auto message = "message " + juce::String ((int) found.size() + 1);
            if (const auto checked = Messages::checkMapping (bytes + i, length); checked.failed())
                return juce::Result::fail (message + " (" + where + ") is no mapping message: " + checked.getErrorMessage());

            MappingMessage m;
            std::copy (bytes + i, bytes + end + 1, m.begin());
            found.push_back (m);
            i = end + 1;
        }

        // Empty input skips the loop and is refused here.
        if (found.empty())
            return juce::Result::fail ("the file holds no mapping message");
        messages = std::move (found);
        return juce::Result::ok();
    }

    juce::Result read (const juce::File& file, std::vector<MappingMessage>& messages)
    {
        // Cleared here too, because a failed read never reaches parse.
        messages.clear();
        juce::MemoryBlock data;
        auto result = BoundedFile::read (file, data);
        if (result.wasOk())
            result = parse (data.getData(), data.getSize(), messages);
        if (result.failed())
            return juce::Result::fail ("Could not load SysEx file: " + result.getErrorMessage());
        return result;
    }

    juce::Result write (const std::vector<MappingMessage>& messages, const juce::File& file)
    {
        juce::MemoryBlock data;
        for (const auto& m : messages)
            data.append (m.data(), m.size());
        // An empty list is refused before the target is touched.
        if (messages.empty() || ! SafeFile::replace (file, data.getData(), data.getSize()))
            return juce::Result::fail ("Could not write SysEx file " + file.getFullPathName());
        return juce::Result::ok();
    }
} // namespace SysexFile
