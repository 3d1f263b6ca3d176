/*
 * Keeps the upgrade history as a text log, one tab-separated line to a record, and works out from
 * it which attempts are still unfinished. open writes a started line and gives the entry its
 * attempt identifier; the same entry goes to append with its outcome, and reading pairs the two by
 * that identifier. Both write through appendLine, which moves a full log aside to a ".1" file, and
 * read goes through that older file before the current one.
 */
#include "UpgradeHistory.h"

#include "Platform.h"
#include "Product.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>

namespace zelko::UpgradeHistory
{
    namespace
    {
        // A tab inside a text would add a field and a line break would split the record, and parse
        // would refuse the result.
        juce::String field (const juce::String& text)
        {
            return text.replaceCharacters ("\t\r\n", "   ");
        }
    } // namespace

    juce::File defaultFile()
    {
        return Platform::stateFolder().getChildFile ("upgrades.log");
    }

    // The order of the fields is the one parse reads by index, so the two must change together.
    // The second field holds number and name, as in "81 K-Dorn".
    juce::String format (const Entry& e)
    {
        juce::StringArray fields {
            e.time.toISO8601 (true),
            juce::String (e.productId) + " " + field (Product::getName (e.productId)),
            field (e.port),
            field (e.imageName),
            juce::String ((juce::int64) e.bytes),
            e.sha256,
            juce::String (e.blocksAcknowledged),
            juce::String (e.seconds, 1),
            field (e.result),
        };
        // Left out when empty, giving nine fields: parse refuses an empty tenth.
        if (e.attempt.isNotEmpty())
            fields.add (field (e.attempt));
        return fields.joinIntoString ("\t");
    }

    std::optional<Entry> parse (const juce::String& line)
    {
        juce::StringArray fields;
        fields.addTokens (line, "\t", {});
        if (fields.size() != 9 && fields.size() != 10)
            return std::nullopt;

        Entry e;
        e.time = juce::Time::fromISO8601 (fields[0]);
        const auto product = fields[1].upToFirstOccurrenceOf (" ", false, false);
        // fromISO8601 gives a default Time for text it cannot read. Six digits at most keep the
        // product number within an int; an empty byte or block count passes and reads as 0.
        if (e.time == juce::Time() || product.isEmpty() || ! product.containsOnly ("0123456789") || product.length() > 6
            || ! fields[4].containsOnly ("0123456789") || ! fields[6].containsOnly ("0123456789"))
            return std::nullopt;
        e.productId = product.getIntValue();
        e.port = fields[2];
        e.imageName = fields[3];
        e.bytes = (std::uint64_t) fields[4].getLargeIntValue();
        e.sha256 = fields[5];
        e.blocksAcknowledged = fields[6].getIntValue();
        e.seconds = fields[7].getDoubleValue();
        e.result = fields[8];
        if (fields.size() == 10)
        {
            e.attempt = fields[9];
            if (e.attempt.isEmpty())
                return std::nullopt;
        }
        return e;
    }

    namespace
    {
        // The comma keeps out other words that merely begin with "ok".
        bool endedOk (const Entry& e) { return e.result == "ok" || e.result.startsWith ("ok,"); }

        /** Reads the files in order into `reading`. */
        void readInto (Reading& reading, std::initializer_list<juce::File> files)
        {
            std::vector<Entry> opened; // unfinished so far, in order
            for (const auto& file : files)
            {
                if (! file.existsAsFile())
                    continue;
                juce::StringArray lines;
                file.readLines (lines);
                for (const auto& line : lines)
                {
                    // Blank lines are not counted as unreadable.
                    if (line.isEmpty())
                        continue;
                    const auto e = parse (line);
                    if (! e)
                    {
                        ++reading.unreadableLines;
                        continue;
                    }
                    reading.lines.add (line);

                    // Entries without an attempt never match, since only those with one are put in
                    // `opened`.
                    auto same = std::find_if (opened.begin(), opened.end(), [&e] (const Entry& o) { return o.attempt == e->attempt; });
                    if (e->result == startedResult && e->attempt.isNotEmpty())
                    {
                        if (same == opened.end()) // a carried-over opening line counts once
                            opened.push_back (*e);
                        continue;
                    }
                    // Only a good ending closes an attempt; a failed one stays unfinished. If A
                    // fails and B, of the same product, ends ok, B is closed here and A by the
                    // product rule below.
                    if (same != opened.end() && endedOk (*e))
                        opened.erase (same);
                    // A later upgrade of the product that ends well rescues a unit left unfinished.
                    if (endedOk (*e))
                        opened.erase (std::remove_if (opened.begin(), opened.end(), [&e] (const Entry& o) { return o.productId == e->productId; }),
                                      opened.end());
                }
            }
            reading.unfinished = opened;
        }

        juce::File rotatedOf (const juce::File& log) { return log.getSiblingFile (log.getFileName() + ".1"); }

        juce::Result appendLine (const juce::String& line, const juce::File& log)
        {
            const auto failed = juce::Result::fail ("Could not write the upgrade history " + log.getFullPathName());

            if (! log.getParentDirectory().createDirectory())
                return failed;

            // Only a file is written to or rotated: a folder in its place is left alone.
            if (log.isDirectory())
                return failed;

            juce::StringArray carried;
            // A log that does not exist yet has size 0 and is not rotated.
            if (log.getSize() >= rotateAtBytes)
            {
                // The unfinished attempts go on in the new log: a rescue still finds them.
                Reading before;
                // Must come before the move. The current log is enough, since unfinished attempts
                // from the older one were carried into it at the last rotation.
                readInto (before, { log });
                for (const auto& e : before.unfinished)
                    carried.add (format (e));

                const auto old = rotatedOf (log);
                // Only one older file is kept; its lines are dropped here.
                old.deleteFile();
                if (! log.moveFileTo (old))
                    return failed;
            }

            // Opens at the end of an existing file, so earlier records stay.
            juce::FileOutputStream out (log);
            if (! out.openedOk())
                return failed;
            // Carried lines go first, to keep the order of opening.
            for (const auto& c : carried)
                out << c << "\n";
            out << line << "\n";
            // Flushed before the status is read, so that a failed write is reported.
            out.flush();
            return out.getStatus().wasOk() ? juce::Result::ok() : failed;
        }
    } // namespace

    juce::Result append (const Entry& entry, const juce::File& log)
    {
        return appendLine (format (entry), log);
    }

    juce::Result open (Entry& entry, const juce::File& log)
    {
        // Set on the caller's entry, which must keep it until append; the started result goes only
        // into the copy.
        entry.attempt = juce::Uuid().toString().substring (0, 12);
        auto opening = entry;
        opening.result = startedResult;
        opening.blocksAcknowledged = 0;
        opening.seconds = 0;
        return appendLine (format (opening), log);
    }

    Reading read (const juce::File& log)
    {
        Reading reading;
        // Oldest first, because an ending closes only attempts opened before it.
        readInto (reading, { rotatedOf (log), log });
        return reading;
    }

    std::optional<Entry> lastUnfinished (const juce::File& log)
    {
        const auto reading = read (log);
        if (reading.unfinished.empty())
            return std::nullopt;
        // The latest opened, even one whose product is Unknown.
        return reading.unfinished.back();
    }

    juce::String sha256Of (const void* data, size_t size)
    {
        return juce::SHA256 (data, size).toHexString().toLowerCase();
    }
} // namespace zelko::UpgradeHistory
