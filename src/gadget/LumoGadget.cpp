// lumo-gadget: the emulated units as USB MIDI devices on dummy_hcd, for the system tests' guest.
// Not installed: it needs root, configfs and dummy_hcd, which a desktop has no use for.

#include "hosts/Emulation.h"
#include "hosts/GadgetHost.h"

#include <fstream>
#include <iostream>

namespace
{
    // Turns the command line into a VirtualDevices::Setup, opens the gadget host and hands both to
    // Hosts::serve, which blocks until a stop signal and whose result becomes the exit status. The
    // options, the log file and the image directory are settled before the host is opened, so a
    // mistake there ends with status 2 and no device made. A host that cannot open gives status 1,
    // with its reason on standard error.
    constexpr const char* usage =
        "usage: lumo-gadget [--kdorns N] [--stuck N] [--press [U:]B@S[,...]] [--fault KIND] [--unplug-at-block N]\n"
        "                   [--log FILE] [--image-dir DIR]\n"
        "Serves emulated K-Dorns as USB MIDI gadgets on dummy_hcd until SIGINT or SIGTERM; SIGUSR1 plugs a unit\n"
        "pulled out (--unplug-at-block: unit 1 at block N of a write) back in. Logs what each unit receives and\n"
        "does, one line each with the monotonic clock's seconds, to FILE (default: standard output); writes each\n"
        "unit's flash to DIR/unitN.bin when a reset leaves its boot loader.\n";

    int usageError (const juce::String& text)
    {
        std::cerr << "lumo-gadget: " << text << "\n" << usage;
        return 2;
    }

    // Digits only, so a sign, space or decimal point is refused, and at most six of them, so the
    // value cannot overflow an int. The result is written before the range test: "1000" against 0
    // to 999 stores 1000 and returns false, so callers must check the return value.
    bool count (const juce::String& text, int low, int high, int& result)
    {
        if (text.isEmpty() || text.length() > 6 || ! text.containsOnly ("0123456789"))
            return false;
        result = text.getIntValue();
        return result >= low && result <= high;
    }
} // namespace

int main (int argc, char* argv[])
{
    VirtualDevices::Setup setup;
    juce::File logFile, imageDir;
    // getChildFile resolves relative paths against this directory and takes an absolute path as it
    // is.
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a == "--help")
        {
            std::cout << usage;
            return 0;
        }
        // Options other than --help take a value, so this test comes before the name is looked at:
        // an unknown option in last place is reported as needing a value.
        if (i + 1 >= argc)
            return usageError (a.startsWith ("--") ? a + " needs a value" : "unexpected argument " + a.quoted());
        const juce::String v (argv[++i]);
        bool ok = true;
        if (a == "--kdorns")               ok = count (v, 1, VirtualDevices::maxUnits, setup.units);
        else if (a == "--stuck")           ok = count (v, 1, VirtualDevices::maxUnits, setup.stuck);
        else if (a == "--unplug-at-block") ok = count (v, 0, 999, setup.pullOutAtBlock);
        else if (a == "--fault")           setup.fault = v;
        else if (a == "--log")             logFile = cwd.getChildFile (v);
        else if (a == "--image-dir")       imageDir = cwd.getChildFile (v);
        else if (a == "--press")
        {
            // Presses add up over repeated --press options, whereas a repeated --log or --kdorns
            // replaces the earlier value.
            for (const auto& p : juce::StringArray::fromTokens (v, ",", ""))
            {
                const auto press = VirtualDevices::Press::parse (p.trim());
                if (! press)
                    return usageError ("--press takes [UNIT:]BUTTON@SECONDS (button 1 to 8), not " + p.quoted());
                setup.presses.push_back (*press);
            }
        }
        else
            return usageError ("unknown option " + a.quoted());
        if (! ok)
            return usageError (a + ": not a number in range: " + v.quoted());
    }
    // Runs after the loop so that it sees the whole setup, whatever order the options came in.
    if (const auto checked = setup.check(); checked.failed())
        return usageError (checked.getErrorMessage());

    std::ofstream logStream;
    if (logFile != juce::File())
    {
        // Appends, so the lines of earlier runs stay in the file.
        logStream.open (logFile.getFullPathName().toStdString(), std::ios::app);
        if (! logStream)
            return usageError ("cannot write " + logFile.getFullPathName());
    }
    if (imageDir != juce::File() && ! imageDir.createDirectory())
        return usageError ("cannot make " + imageDir.getFullPathName());

    juce::String whyNot;
    auto host = Hosts::GadgetHost::open (whyNot);
    if (host == nullptr)
    {
        std::cerr << "lumo-gadget: " << whyNot << std::endl;
        return 1;
    }

    // Holds its own copy of the directory. A later image of the same unit replaces the earlier
    // one: unit 2 always goes to unit2.bin.
    auto images = [imageDir] (int unit, const std::vector<std::uint8_t>& flash)
    {
        if (imageDir != juce::File())
            imageDir.getChildFile ("unit" + juce::String (unit) + ".bin").replaceWithData (flash.data(), flash.size());
    };
    return Hosts::serve (*host, setup, logFile != juce::File() ? logStream : std::cout, images);
}
