#include "UpgradeHistory.h"

#include "Platform.h"
#include "Product.h"

#include <juce_cryptography/juce_cryptography.h>

namespace zelko::UpgradeHistory
{
    namespace
    {
        juce::String field (const juce::String& text)
        {
            return text.replaceCharacters ("\t\r\n", "   ");
        }
    } // namespace

    juce::File defaultFile()
    {
        return Platform::stateFolder().getChildFile ("upgrades.log");
    }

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
        return fields.joinIntoString ("\t");
    }

    juce::Result append (const Entry& entry, const juce::File& log)
    {
        const auto failed = juce::Result::fail ("Could not write the upgrade history " + log.getFullPathName());

        if (! log.getParentDirectory().createDirectory())
            return failed;

        // Only a file is written to or rotated: a folder in its place is left alone.
        if (log.isDirectory())
            return failed;

        if (log.getSize() >= rotateAtBytes)
        {
            const auto old = log.getSiblingFile (log.getFileName() + ".1");
            old.deleteFile();
            if (! log.moveFileTo (old))
                return failed;
        }

        juce::FileOutputStream out (log);
        if (! out.openedOk())
            return failed;
        out << format (entry) << "\n";
        out.flush();
        return out.getStatus().wasOk() ? juce::Result::ok() : failed;
    }

    juce::String sha256Of (const void* data, size_t size)
    {
        return juce::SHA256 (data, size).toHexString().toLowerCase();
    }
} // namespace zelko::UpgradeHistory
