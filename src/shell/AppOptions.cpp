#include "AppOptions.h"

const char* AppOptions::usage()
{
    return "usage: kdorn-lumo [--virtual-devices] [--virtual-fault KIND] [--midi-trace FILE]\n"
           "                  [--settings-dir DIR] [--firmware-server URL] [FILE.lumo]\n"
           "\n"
           "  FILE.lumo              load this mapping file (in the editor already running, if there is one)\n"
           "  --virtual-devices      use emulated devices on an in-process MIDI bus instead of the system's ports\n"
           "  --virtual-fault KIND   make the emulated boot loader misbehave (needs --virtual-devices)\n"
           "  --midi-trace FILE      record every MIDI message sent or received in FILE\n"
           "  --settings-dir DIR     keep the settings file in DIR instead of the user's configuration\n"
           "  --firmware-server URL  fetch firmware from URL instead of the maker's server\n"
           "  --help, --version\n";
}

juce::Result AppOptions::parse (const juce::StringArray& args, AppOptions& out, const juce::File& cwd)
{
    bool optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        auto takeValue = [&] (juce::String& value)
        {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return false;
            value = args[++i];
            return true;
        };

        juce::String value;
        if (optionsEnded || (a.isNotEmpty() && ! a.startsWithChar ('-')))
        {
            if (out.fileToOpen != juce::File())
                return juce::Result::fail ("only one file can be opened, not " + a.quoted() + " as well");
            out.fileToOpen = cwd.getChildFile (a);
        }
        else if (a == "--")
            optionsEnded = true;
        else if (a == "--virtual-devices")
            out.virtualDevices = true;
        else if (a == "--help" || a == "-h")
            out.showHelp = true;
        else if (a == "--version")
            out.showVersion = true;
        else if (a == "--virtual-fault" || a == "--midi-trace" || a == "--settings-dir" || a == "--firmware-server")
        {
            if (! takeValue (value))
                return juce::Result::fail (a + " needs a value");

            if (a == "--virtual-fault")
                out.virtualFault = value;
            else if (a == "--midi-trace")
                out.midiTrace = cwd.getChildFile (value);
            else if (a == "--firmware-server")
                out.firmwareServer = value;
            else
            {
                out.settingsDir = cwd.getChildFile (value);
                if (out.settingsDir.existsAsFile())
                    return juce::Result::fail ("--settings-dir: " + out.settingsDir.getFullPathName() + " is a file, not a folder");
            }
        }
        else if (a.startsWith ("-psn_"))
            continue; // macOS adds a process serial number when started from the Finder
        else
            return juce::Result::fail ("unknown option " + a.quoted());
    }

    if (out.virtualFault.isNotEmpty() && ! out.virtualDevices)
        return juce::Result::fail ("--virtual-fault needs --virtual-devices");
    return juce::Result::ok();
}
