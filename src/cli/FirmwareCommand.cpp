/*
 * Lists the firmware catalogue of one product, downloads one of its images, or prints the log of
 * past upgrades. The list and the download both begin with fetchCatalogue, which fills a ValueTree
 * or fails with the message the command then returns. Catalogue texts come from a server, so they
 * pass through field before they are printed, and a file name taken from them is checked before it
 * is used. Remarks about the history go to standard error, apart from the log lines.
 */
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
        // The two lists pair up by position, so they must stay equally long: "a\tb\r\nc" becomes
        // "a b  c".
        return value.toString().replaceCharacters ("\t\r\n", "   ");
    }

    /** The catalogue entries of --pid, from --firmware-server when given. */
    juce::Result fetchCatalogue (const Cli::Values& values, juce::ValueTree& firmwares)
    {
        const int pid = values.integer ("--pid", 0); // required by the table
        // The server is not passed to the fetch, so it has to be set first; a refused address ends
        // the command before any request is made.
        if (const auto server = values.text ("--firmware-server"); server.isNotEmpty())
            if (const auto set = zelko::FirmwareServer::setBaseUrl (server); set.failed())
                return set;

        return zelko::Product::fetchAvailableFirmwares (pid, firmwares);
    }
} // namespace

int Cli::firmwareList (const Values& values)
{
    juce::ValueTree firmwares ("firmwares");
    if (const auto fetched = fetchCatalogue (values, firmwares); fetched.failed())
        return Cli::fail (fetched.getErrorMessage());

    for (const auto& entry : firmwares)
    {
        // A missing property reads as an empty text but keeps its tab, so the first three columns
        // hold their places; sha256 comes last because it may be absent.
        auto line = field (entry.getProperty ("name")) + "\t" + field (entry.getProperty ("version")) + "\t"
                    + field (zelko::FirmwareServer::addressOf (entry.getProperty ("fw").toString()));
        if (entry.hasProperty ("sha256"))
            line << "\t" << field (entry.getProperty ("sha256"));
        Cli::printLine (line);
    }

    return Cli::Exit::ok;
}

// Picks the entry, works out the target path, downloads beside it and then swaps the file in; the
// path is printed only once the target is in place.
int Cli::firmwareDownload (const Values& values)
{
    const auto version = values.text ("--version");
    const auto output = values.text ("--output");

    juce::ValueTree firmwares ("firmwares");
    if (const auto fetched = fetchCatalogue (values, firmwares); fetched.failed())
        return Cli::fail (fetched.getErrorMessage());
    const int pid = values.integer ("--pid", 0);

    // The named version, or the highest in natural order ("1.10" above "1.9").
    juce::ValueTree chosen;
    // A named version takes its first match. Without one, only a strictly higher version replaces
    // the choice: from "1.9", "1.10" and a second "1.10", the first "1.10" is kept.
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
    // Still invalid when the named version has no match, and also when the catalogue is empty.
    if (! chosen.isValid())
        return Cli::fail ("No firmware version " + version + " for product " + juce::String (pid));

    const auto fw = chosen.getProperty ("fw").toString();
    // A text without a slash is taken whole, while one ending in a slash leaves an empty name.
    const auto name = fw.fromLastOccurrenceOf ("/", false, false);
    // The name comes from the catalogue, so one that is empty, means a folder or holds a backslash
    // is refused; with --output it is not used at all.
    if (output.isEmpty() && (name.isEmpty() || name == "." || name == ".." || name.containsChar ('\\')))
        return Cli::fail ("The catalogue names no usable file name; give --output FILE");

    // getChildFile takes an absolute path as it is, so --output may point outside the working
    // folder.
    const auto target = values.folder().getChildFile (output.isNotEmpty() ? output : name);

    // Into a temporary file beside the target, so a failed download leaves no half image behind.
    juce::TemporaryFile temporary (target);
    zelko::FirmwareDownload::Limits limits;
    limits.maxBytes = zelko::maxProgramSize;
    const auto downloaded = zelko::FirmwareDownload::toFile (juce::URL (zelko::FirmwareServer::addressOf (fw)), temporary.getFile(),
                                                             limits, chosen.getProperty ("sha256").toString());
    if (downloaded.failed())
        return Cli::fail (downloaded.getErrorMessage());
    // Until this succeeds an existing target keeps its old content; on an early return the
    // TemporaryFile destructor deletes the partial file.
    if (! temporary.overwriteTargetFileWithTemporary())
        return Cli::fail ("Could not write " + target.getFullPathName());

    Cli::printLine (target.getFullPathName());
    return Cli::Exit::ok;
}

/** The upgrade history, oldest first: the rotated log, then the current one; then each
    attempt that did not finish, which left its device in its boot loader. */
int Cli::firmwareHistory (const Values&)
{
    const auto log = zelko::UpgradeHistory::defaultFile();
    const auto reading = zelko::UpgradeHistory::read (log);

    for (const auto& line : reading.lines)
        Cli::printLine (line);
    // The extra first column tells these lines from the log's own.
    for (const auto& e : reading.unfinished)
        Cli::printLine ("unfinished\t" + zelko::UpgradeHistory::format (e));

    // Skipped lines are reported but do not change the exit status.
    if (reading.unreadableLines > 0)
        std::cerr << "lumo: " << reading.unreadableLines
                  << (reading.unreadableLines == 1 ? " line of the upgrade history could not be read and was skipped"
                                                   : " lines of the upgrade history could not be read and were skipped")
                  << std::endl;
    if (reading.lines.isEmpty())
        std::cerr << "lumo: no upgrades recorded in " << log.getFullPathName().toStdString() << std::endl;
    return Cli::Exit::ok;
}
