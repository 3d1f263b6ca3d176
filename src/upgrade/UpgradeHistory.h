#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace zelko
{
    /** The log of upgrade attempts, from the wizard and from lumo: upgrades.log in the user's
        state folder, one tab-separated line per attempt. It rotates at 1 MiB (the old log becomes
        upgrades.log.1). Writing it never fails an upgrade. */
    namespace UpgradeHistory
    {
        struct Entry
        {
            juce::Time time = juce::Time::getCurrentTime();
            int productId = 0;
            juce::String port;         // the device's normal port
            juce::String imageName;
            std::uint64_t bytes = 0;
            juce::String sha256;       // of the image as loaded
            int blocksAcknowledged = 0;
            double seconds = 0;
            juce::String result;       // "ok", or the failure text
        };

        constexpr juce::int64 rotateAtBytes = 1024 * 1024;

        /** Platform::stateFolder()/upgrades.log */
        juce::File defaultFile();

        /** The entry as one line (no line break): time, product, port, image, bytes, sha256,
            blocks, seconds, result. Tabs and line breaks inside the texts become blanks. */
        juce::String format (const Entry& entry);

        /** Appends the entry; fails with a message when the log cannot be written. */
        juce::Result append (const Entry& entry, const juce::File& log = defaultFile());

        /** The SHA-256 of the bytes, as 64 lower-case hex digits. */
        juce::String sha256Of (const void* data, size_t size);
    } // namespace UpgradeHistory
} // namespace zelko
