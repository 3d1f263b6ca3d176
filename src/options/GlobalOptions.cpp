/*
 * Turns the shared command-line options into fields, checks how they combine and puts them into
 * effect. take() handles one option per call and only records it; apply() belongs after the last
 * of them, since it begins with check() and then sets up the process-wide services. release()
 * closes the trace and removes the emulated devices at the end of a run.
 */
#include "GlobalOptions.h"

#include "app/SteloPlus.h"
#include "devices/BootLoaderDevice.h"
#include "devices/VirtualDevices.h"
#include "ports/MidiPorts.h"
#include "upgrade/FirmwareServer.h"

#include <algorithm>

// An entry added here also needs a branch in take(), which otherwise ends at the assertion. The
// editor accepts the whole table, and lumo gets the new entry too unless lumoOptions() leaves it
// out.
const std::vector<GlobalOptions::Option>& GlobalOptions::table()
{
    using Options::Type;
    static const std::vector<Option> options {
        { .name = "--virtual-devices",
          .help = "use emulated devices on an in-process MIDI bus instead of the system's ports" },
        { .name = "--virtual-fault", .valueName = "KIND", .type = Type::fault,
          .help = "make unit 1's emulated boot loader misbehave (needs --virtual-devices): "
                  + BootLoaderDevice::Fault::namesForHelp().joinIntoString (", ") },
        { .name = "--virtual-kdorns", .valueName = "N", .type = Type::integer,
          .help = "emulate N identical K-Dorns, each with its own ports and boot loader (default 1)",
          .min = 1, .max = VirtualDevices::maxUnits },
        { .name = "--virtual-stuck", .valueName = "N", .type = Type::integer,
          .help = "emulated unit N starts in its boot loader with broken firmware", .min = 1, .max = VirtualDevices::maxUnits },
        { .name = "--virtual-press", .valueName = "[U:]B@S", .type = Type::text,
          .help = "S seconds after start, emulated unit U (default 1) presses its button B (1-8); repeatable" },
        { .name = "--midi-trace", .valueName = "FILE", .type = Type::file,
          .help = "record every MIDI message sent or received in FILE" },
        { .name = "--settings-dir", .valueName = "DIR", .type = Type::folder,
          .help = "keep the settings file in DIR instead of the user's configuration" },
        { .name = "--firmware-server", .valueName = "URL", .type = Type::text,
          .help = "fetch firmware from URL instead of the maker's server" },
        { .name = "--scale", .valueName = "PERCENT", .type = Type::text,
          .help = "draw the windows at PERCENT (100 to 400) for this run, instead of the scale chosen in the "
                  "menu or the desktop's" },
        { .name = "--help", .help = "show this help" },
        { .name = "--version", .help = "show the version" },
    };
    return options;
}

namespace
{
    // Copies the options not named in `left`, in the table's order.
    std::vector<GlobalOptions::Option> allBut (const juce::StringArray& left)
    {
        std::vector<GlobalOptions::Option> options;
        for (const auto& o : GlobalOptions::table())
            if (! left.contains (o.name))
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
    // lumo never reads or writes the settings file, and opens no window.
    return allBut ({ "--settings-dir", "--scale" });
}

juce::StringArray GlobalOptions::faultNames()
{
    return BootLoaderDevice::Fault::names();
}

// An argument that is not an accepted option gives Taken::no and an ok result, so the caller can
// try it as something else. Taken is yes even when the result is a failure. On success i rests on
// the last argument used: "--scale 150" at i = 3 leaves i at 4, and the caller's loop still has to
// step on.
juce::Result GlobalOptions::take (const std::vector<Option>& accepted, const juce::StringArray& args, int& i,
                                  const juce::File& cwd, Taken& taken)
{
    taken = Taken::no;
    const auto& a = args[i];
    const auto* option = Options::find (accepted, a);
    if (option == nullptr)
        return juce::Result::ok();

    taken = Taken::yes;
    juce::String value;
    if (option->takesValue())
    {
        // An empty argument counts as a missing value, because problemWith() lets empty text
        // through.
        if (i + 1 >= args.size() || args[i + 1].isEmpty())
            return juce::Result::fail (a + " needs a value");
        value = args[++i];
        if (const auto problem = Options::problemWith (*option, value); problem.isNotEmpty())
            return juce::Result::fail (problem);
    }

    if (a == "--virtual-devices")      virtualDevices = true;
    else if (a == "--virtual-fault")   virtualFault = value;
    else if (a == "--virtual-kdorns" || a == "--virtual-stuck")
    {
        (a == "--virtual-kdorns" ? virtualKdorns : virtualStuck) = value.trim().getIntValue();
        // Asking for a number of units or a stuck unit turns the emulation on by itself.
        // --virtual-fault does not, which is why check() looks for that combination.
        virtualDevices = true;
    }
    else if (a == "--virtual-press")
    {
        // Parsed here only to refuse bad text early. The text itself is stored, and check() and
        // virtualSetup() parse it again.
        if (! VirtualDevices::Press::parse (value))
            return juce::Result::fail (a + " takes [UNIT:]BUTTON@SECONDS (button 1 to 8), not " + value.quoted());
        virtualPresses.add (value);
        virtualDevices = true;
    }
    else if (a == "--midi-trace")      midiTrace = cwd.getChildFile (value);
    else if (a == "--settings-dir")    settingsDir = cwd.getChildFile (value);
    else if (a == "--firmware-server") firmwareServer = value;
    else if (a == "--scale")           scale = value;
    else if (a == "--help")            showHelp = true;
    else if (a == "--version")         showVersion = true;
    else                               jassertfalse; // an option of the table that nothing takes
    return juce::Result::ok();
}

// Needs all options taken first, since a limit may follow the option it bounds: "--virtual-stuck 2
// --virtual-kdorns 3" passes, while "--virtual-stuck 2" alone fails against the default of one
// unit.
juce::Result GlobalOptions::check() const
{
    if (virtualFault.isNotEmpty() && ! virtualDevices)
        return juce::Result::fail ("--virtual-fault needs --virtual-devices");
    // The default of 0 means that no unit was asked for, and it passes because there is at least
    // one unit.
    if (virtualStuck > virtualKdorns)
        return juce::Result::fail ("--virtual-stuck: there is no emulated K-Dorn " + juce::String (virtualStuck));
    for (const auto& p : virtualPresses)
        if (const auto press = VirtualDevices::Press::parse (p); press->unit > virtualKdorns)
            return juce::Result::fail ("--virtual-press: there is no emulated K-Dorn " + juce::String (press->unit));
    if (settingsDir.existsAsFile())
        return juce::Result::fail ("--settings-dir: " + settingsDir.getFullPathName() + " is a file, not a folder");
    return juce::Result::ok();
}

// The steps that can fail come first, so the settings folder changes only once all the others have
// succeeded.
juce::Result GlobalOptions::apply() const
{
    if (const auto checked = check(); checked.failed())
        return checked;

    if (firmwareServer.isNotEmpty())
        if (const auto set = zelko::FirmwareServer::setBaseUrl (firmwareServer); set.failed())
            return juce::Result::fail ("--firmware-server: " + set.getErrorMessage());

    // A default juce::File stands for an option that was not given.
    if (midiTrace != juce::File() && ! MidiPorts::setTraceFile (midiTrace))
        return juce::Result::fail ("--midi-trace: cannot write " + midiTrace.getFullPathName());

    if (virtualDevices)
        if (const auto installed = VirtualDevices::install (virtualSetup()); installed.failed())
        {
            // The trace may have been opened in the step above, and a refused run must not leave
            // it recording.
            release();
            return juce::Result::fail ("--virtual-fault: " + installed.getErrorMessage());
        }

    if (settingsDir != juce::File())
        SteloPlus::setSettingsFolder (settingsDir);
    return juce::Result::ok();
}

// Each press is dereferenced without a test. This holds because take() stores only texts that
// parse, so virtualPresses must not be filled in another way.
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

// Static, because it undoes process-wide state and needs none of the fields.
void GlobalOptions::release()
{
    // An empty file name removes the trace. Its file closes when the last port opened under it has
    // gone.
    MidiPorts::setTraceFile ({});
    VirtualDevices::uninstall();
}

