#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace zelko
{
    /** The log of upgrade attempts, from the wizard and from lumo: upgrades.log in the user's
        state folder, tab-separated lines, append-only. An attempt that reaches the erase is
        opened by a line with the result "started" before the erase leaves and completed by a
        second line at its end (both carry the attempt's id as a tenth field); an attempt that
        ends before the erase has the one completing line. An opened attempt without a completing
        line, or completed with a failure, left its device without firmware: it is unfinished
        until a later attempt on that product ends "ok". The log rotates at 1 MiB (the old log
        becomes upgrades.log.1, and the opening lines of unfinished attempts start the new one).
        Writing it never fails an upgrade. */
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
            juce::String result;       // "ok", or the failure text; startedResult on an opening line
            juce::String attempt;      // pairs an opening line with its completion; empty on lines of one-line attempts
        };

        inline constexpr const char* startedResult = "started";

        constexpr juce::int64 rotateAtBytes = 1024 * 1024;

        /** Platform::stateFolder()/upgrades.log */
        juce::File defaultFile();

        /** The entry as one line (no line break): time, product, port, image, bytes, sha256,
            blocks, seconds, result. Tabs and line breaks inside the texts become blanks. */
        juce::String format (const Entry& entry);

        /** Appends the entry; fails with a message when the log cannot be written. */
        juce::Result append (const Entry& entry, const juce::File& log = defaultFile());

        /** Writes the opening line of an attempt that is about to erase; gives `entry` its id. */
        juce::Result open (Entry& entry, const juce::File& log = defaultFile());

        /** A line read back; nothing for a line that is not one. Lines written before attempts
            were opened (nine fields) read as one-line attempts. */
        std::optional<Entry> parse (const juce::String& line);

        struct Reading
        {
            juce::StringArray lines;        // the readable lines, oldest first (upgrades.log.1, then upgrades.log)
            std::vector<Entry> unfinished;  // the opening entries of unfinished attempts, oldest first
            int unreadableLines = 0;        // skipped
        };

        /** Reads the log and its rotated predecessor. */
        Reading read (const juce::File& log = defaultFile());

        /** The last unfinished attempt, if any. */
        std::optional<Entry> lastUnfinished (const juce::File& log = defaultFile());

        /** The SHA-256 of the bytes, as 64 lower-case hex digits. */
        juce::String sha256Of (const void* data, size_t size);
    } // namespace UpgradeHistory
} // namespace zelko
