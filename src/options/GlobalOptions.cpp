#include "GlobalOptions.h"

#include "app/SteloPlus.h"
#include "devices/BootLoaderDevice.h"
#include "devices/VirtualDevices.h"
#include "ports/MidiPorts.h"
#include "upgrade/FirmwareServer.h"

#include <algorithm>

const std::vector<GlobalOptions::Option>& GlobalOptions::table()
{
    static const std::vector<Option> options {
        { Id::virtualDevices, "--virtual-devices", "", Value::none,
          "use emulated devices on an in-process MIDI bus instead of the system's ports" },
        { Id::virtualFault, "--virtual-fault", "KIND", Value::fault,
          "make unit 1's emulated boot loader misbehave (needs --virtual-devices): silent-connect, silent-erase,\n"
          "silent-block:N, restart-needed, silent-reset, vanish-block:N, late:MS, no-return" },
        { Id::virtualKdorns, "--virtual-kdorns", "N", Value::text,
          "emulate N identical K-Dorns, each with its own ports and boot loader (default 1)" },
        { Id::virtualStuck, "--virtual-stuck", "N", Value::text,
          "emulated unit N starts in its boot loader with broken firmware" },
        { Id::virtualPress, "--virtual-press", "[U:]B@S", Value::text,
          "S seconds after start, emulated unit U (default 1) presses its button B (1-8); repeatable" },
        { Id::midiTrace, "--midi-trace", "FILE", Value::file, "record every MIDI message sent or received in FILE" },
        { Id::settingsDir, "--settings-dir", "DIR", Value::folder,
          "keep the settings file in DIR instead of the user's configuration" },
        { Id::firmwareServer, "--firmware-server", "URL", Value::text,
          "fetch firmware from URL instead of the maker's server" },
        { Id::help, "--help", "", Value::none, "show this help" },
        { Id::version, "--version", "", Value::none, "show the version" },
    };
    return options;
}

namespace
{
    std::vector<GlobalOptions::Option> allBut (std::initializer_list<GlobalOptions::Id> left)
    {
        std::vector<GlobalOptions::Option> options;
        for (const auto& o : GlobalOptions::table())
            if (std::find (left.begin(), left.end(), o.id) == left.end())
                options.push_back (o);
        return options;
    }
} // namespace

std::vector<GlobalOptions::Option> GlobalOptions::editorOptions()
{
    return table();
}

std::vector<GlobalOptions::Option> GlobalOptions::lumoOptions()
{
    // lumo never reads or writes the settings file.
    return allBut ({ Id::settingsDir });
}

juce::StringArray GlobalOptions::faultNames()
{
    return BootLoaderDevice::Fault::names();
}

juce::Result GlobalOptions::take (const std::vector<Option>& accepted, const juce::StringArray& args, int& i,
                                  const juce::File& cwd, Taken& taken)
{
    taken = Taken::no;
    const auto& a = args[i];
    const auto option = std::find_if (accepted.begin(), accepted.end(), [&a] (const Option& o) { return a == o.name; });
    if (option == accepted.end())
        return juce::Result::ok();

    taken = Taken::yes;
    juce::String value;
    if (*option->valueName != 0)
    {
        if (i + 1 >= args.size() || args[i + 1].isEmpty())
            return juce::Result::fail (a + " needs a value");
        value = args[++i];
    }

    switch (option->id)
    {
        case Id::virtualDevices: virtualDevices = true; break;
        case Id::virtualFault:   virtualFault = value; break;
        case Id::virtualKdorns:
        case Id::virtualStuck:
        {
            if (value.length() > 3 || ! value.containsOnly ("0123456789")
                || value.getIntValue() < 1 || value.getIntValue() > VirtualDevices::maxUnits)
                return juce::Result::fail (a + " needs a unit number from 1 to " + juce::String (VirtualDevices::maxUnits) + ", not " + value.quoted());
            (option->id == Id::virtualKdorns ? virtualKdorns : virtualStuck) = value.getIntValue();
            virtualDevices = true;
            break;
        }
        case Id::virtualPress:
            if (! VirtualDevices::Press::parse (value))
                return juce::Result::fail (a + " takes [UNIT:]BUTTON@SECONDS (button 1 to 8), not " + value.quoted());
            virtualPresses.add (value);
            virtualDevices = true;
            break;
        case Id::midiTrace:      midiTrace = cwd.getChildFile (value); break;
        case Id::settingsDir:    settingsDir = cwd.getChildFile (value); break;
        case Id::firmwareServer: firmwareServer = value; break;
        case Id::help:           showHelp = true; break;
        case Id::version:        showVersion = true; break;
    }
    return juce::Result::ok();
}

juce::Result GlobalOptions::check() const
{
    if (virtualFault.isNotEmpty() && ! virtualDevices)
        return juce::Result::fail ("--virtual-fault needs --virtual-devices");
    if (virtualStuck > virtualKdorns)
        return juce::Result::fail ("--virtual-stuck: there is no emulated K-Dorn " + juce::String (virtualStuck));
    for (const auto& p : virtualPresses)
        if (VirtualDevices::Press::parse (p)->unit > virtualKdorns)
            return juce::Result::fail ("--virtual-press: there is no emulated K-Dorn " + juce::String (VirtualDevices::Press::parse (p)->unit));
    if (settingsDir.existsAsFile())
        return juce::Result::fail ("--settings-dir: " + settingsDir.getFullPathName() + " is a file, not a folder");
    return juce::Result::ok();
}

juce::Result GlobalOptions::apply() const
{
    if (const auto checked = check(); checked.failed())
        return checked;

    if (firmwareServer.isNotEmpty())
        if (const auto set = zelko::FirmwareServer::setBaseUrl (firmwareServer); set.failed())
            return juce::Result::fail ("--firmware-server: " + set.getErrorMessage());

    if (midiTrace != juce::File() && ! MidiPorts::setTraceFile (midiTrace))
        return juce::Result::fail ("--midi-trace: cannot write " + midiTrace.getFullPathName());

    if (virtualDevices)
        if (const auto installed = VirtualDevices::install (virtualSetup()); installed.failed())
        {
            release();
            return juce::Result::fail ("--virtual-fault: " + installed.getErrorMessage());
        }

    if (settingsDir != juce::File())
        SteloPlus::setSettingsFolder (settingsDir);
    return juce::Result::ok();
}

VirtualDevices::Setup GlobalOptions::virtualSetup() const
{
    VirtualDevices::Setup setup;
    setup.fault = virtualFault;
    setup.units = virtualKdorns;
    setup.stuck = virtualStuck;
    for (const auto& p : virtualPresses)
        setup.presses.push_back (*VirtualDevices::Press::parse (p));
    return setup;
}

void GlobalOptions::release()
{
    MidiPorts::setTraceFile ({});
    VirtualDevices::uninstall();
}

juce::String GlobalOptions::helpLines (const std::vector<Option>& options)
{
    auto nameOf = [] (const Option& o) { return juce::String (o.name) + (*o.valueName != 0 ? " " + juce::String (o.valueName) : ""); };

    int width = 0;
    for (const auto& o : options)
        width = std::max (width, nameOf (o).length());

    juce::String text;
    for (const auto& o : options)
    {
        const auto indent = juce::String::repeatedString (" ", width + 4);
        text << "  " << nameOf (o).paddedRight (' ', width) << "  "
             << juce::String (o.help).replace ("\n", "\n" + indent) << "\n";
    }
    return text;
}
