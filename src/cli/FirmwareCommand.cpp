#include "Commands.h"

#include "upgrade/BootLoaderMessages.h"
#include "upgrade/FirmwareDownload.h"
#include "upgrade/FirmwareServer.h"
#include "upgrade/Product.h"
#include "upgrade/UpgradeHistory.h"

#include <iostream>

namespace
{
    // A catalogue text with a tab or a line break must not split or add an output line.
    juce::String field (const juce::var& value)
    {
        return value.toString().replaceCharacters ("\t\r\n", "   ");
    }

    /** The catalogue entries of --pid, from --firmware-server when given. */
    juce::Result fetchCatalogue (const juce::String& command, const juce::String& pidText, const juce::String& server,
                                 juce::ValueTree& firmwares)
    {
        if (pidText.isEmpty())
            throw Cli::UsageError (("firmware " + command + " needs --pid N").toStdString());
        const int pid = Cli::parseInt (pidText, "--pid");

        if (server.isNotEmpty())
            if (const auto set = zelko::FirmwareServer::setBaseUrl (server); set.failed())
                return set;

        return zelko::Product::fetchAvailableFirmwares (pid, firmwares);
    }

    int firmwareList (Cli::Args& args)
    {
        const auto pidText = args.takeOption ("--pid");
        const auto server = args.takeOption ("--firmware-server");
        args.expectEnd();

        juce::ValueTree firmwares ("firmwares");
        if (const auto fetched = fetchCatalogue ("list", pidText, server, firmwares); fetched.failed())
            return Cli::fail (fetched.getErrorMessage());

        for (const auto& entry : firmwares)
        {
            auto line = field (entry.getProperty ("name")) + "\t" + field (entry.getProperty ("version")) + "\t"
                        + field (zelko::FirmwareServer::addressOf (entry.getProperty ("fw").toString()));
            if (entry.hasProperty ("sha256"))
                line << "\t" << field (entry.getProperty ("sha256"));
            Cli::printLine (line);
        }

        return Cli::Exit::ok;
    }

    int firmwareDownload (Cli::Args& args)
    {
        const auto pidText = args.takeOption ("--pid");
        const auto version = args.takeOption ("--version");
        const auto output = args.takeOption ("--output");
        const auto server = args.takeOption ("--firmware-server");
        args.expectEnd();

        juce::ValueTree firmwares ("firmwares");
        if (const auto fetched = fetchCatalogue ("download", pidText, server, firmwares); fetched.failed())
            return Cli::fail (fetched.getErrorMessage());
        const int pid = Cli::parseInt (pidText, "--pid");

        // The named version, or the highest in natural order ("1.10" above "1.9").
        juce::ValueTree chosen;
        for (const auto& entry : firmwares)
        {
            const auto v = entry.getProperty ("version").toString();
            if (version.isNotEmpty())
            {
                if (v == version && ! chosen.isValid())
                    chosen = entry;
            }
            else if (! chosen.isValid() || v.compareNatural (chosen.getProperty ("version").toString()) > 0)
            {
                chosen = entry;
            }
        }
        if (! chosen.isValid())
            return Cli::fail ("No firmware version " + version + " for product " + juce::String (pid));

        const auto fw = chosen.getProperty ("fw").toString();
        const auto name = fw.fromLastOccurrenceOf ("/", false, false);
        if (output.isEmpty() && (name.isEmpty() || name == "." || name == ".." || name.containsChar ('\\')))
            return Cli::fail ("The catalogue names no usable file name; give --output FILE");

        const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (output.isNotEmpty() ? output : name);

        // Into a temporary file beside the target, so a failed download leaves no half image behind.
        juce::TemporaryFile temporary (target);
        zelko::FirmwareDownload::Limits limits;
        limits.maxBytes = zelko::maxProgramSize;
        const auto downloaded = zelko::FirmwareDownload::toFile (juce::URL (zelko::FirmwareServer::addressOf (fw)), temporary.getFile(),
                                                                 limits, chosen.getProperty ("sha256").toString());
        if (downloaded.failed())
            return Cli::fail (downloaded.getErrorMessage());
        if (! temporary.overwriteTargetFileWithTemporary())
            return Cli::fail ("Could not write " + target.getFullPathName());

        Cli::printLine (target.getFullPathName());
        return Cli::Exit::ok;
    }
    /** The upgrade history, oldest first: the rotated log, then the current one; then each
        attempt that did not finish, which left its device in its boot loader. */
    int firmwareHistory (Cli::Args& args)
    {
        args.expectEnd();
        const auto log = zelko::UpgradeHistory::defaultFile();
        const auto reading = zelko::UpgradeHistory::read (log);

        for (const auto& line : reading.lines)
            Cli::printLine (line);
        for (const auto& e : reading.unfinished)
            Cli::printLine ("unfinished\t" + zelko::UpgradeHistory::format (e));

        if (reading.unreadableLines > 0)
            std::cerr << "lumo: " << reading.unreadableLines
                      << (reading.unreadableLines == 1 ? " line of the upgrade history could not be read and was skipped"
                                                       : " lines of the upgrade history could not be read and were skipped")
                      << std::endl;
        if (reading.lines.isEmpty())
            std::cerr << "lumo: no upgrades recorded in " << log.getFullPathName().toStdString() << std::endl;
        return Cli::Exit::ok;
    }
} // namespace

int Cli::firmware (Args& args)
{
    const auto sub = args.takePositional();
    if (sub == "flash")
        return firmwareFlash (args);
    if (sub == "list")
        return firmwareList (args);
    if (sub == "download")
        return firmwareDownload (args);
    if (sub == "history")
        return firmwareHistory (args);
    throw UsageError ("firmware needs list, download, flash or history");
}
