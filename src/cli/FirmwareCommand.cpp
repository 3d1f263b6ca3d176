#include "Commands.h"

#include "zelko/FirmwareServer.h"
#include "zelko/Product.h"

namespace
{
    // A catalogue text with a tab or a line break must not split or add an output line.
    juce::String field (const juce::var& value)
    {
        return value.toString().replaceCharacters ("\t\r\n", "   ");
    }

    int firmwareList (Cli::Args& args)
    {
        const auto pidText = args.takeOption ("--pid");
        const auto server = args.takeOption ("--firmware-server");
        args.expectEnd();

        if (pidText.isEmpty())
            throw Cli::UsageError ("firmware list needs --pid N");

        const int pid = Cli::parseInt (pidText, "--pid");

        if (server.isNotEmpty())
            if (const auto set = zelko::FirmwareServer::setBaseUrl (server); set.failed())
                return Cli::fail (set.getErrorMessage());

        juce::ValueTree firmwares ("firmwares");
        if (const auto fetched = zelko::Product::fetchAvailableFirmwares (pid, firmwares); fetched.failed())
            return Cli::fail (fetched.getErrorMessage());

        for (const auto& entry : firmwares)
            Cli::printLine (field (entry.getProperty ("name")) + "\t" + field (entry.getProperty ("version")) + "\t"
                            + field (zelko::FirmwareServer::addressOf (entry.getProperty ("fw").toString())));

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
    throw UsageError ("firmware needs list or flash");
}
