/*
 * Turns command-line options into fields and then into effect, in three steps that must keep their
 * order. take() is called per argument and refuses malformed values at once; check() runs after
 * the whole command line is in, because it compares options with each other; apply() repeats
 * check() and then changes the program's global state, which release() resets for the trace and
 * the emulated devices. The press, sequence, flood and unplug options are kept as text and parsed
 * again whenever they are needed, so the later steps rely on take() having accepted each string.
 */
#include "GlobalOptions.h"

#include "app/SteloPlus.h"
#include "devices/BootLoaderDevice.h"
#include "devices/VirtualDevices.h"
#include "ports/MidiPorts.h"
#include "upgrade/FirmwareServer.h"

#include <algorithm>

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Each name here is spelled again in take(): an option added to the table alone is
// recognised, but ends in that function's jassertfalse and has no effect.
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
        { .name = "--virtual-presses", .valueName = "SEQ", .type = Type::text,
          .help = "SEQ is [U:]B,B,...@S[+G]: emulated unit U presses the buttons in this order, the first S seconds after "
                  "start and each next G seconds later (default 0.6); a button may come twice or out of order; repeatable" },
        { .name = "--virtual-flood", .valueName = "FLOOD", .type = Type::text,
          .help = "FLOOD is [U:]N@S+D: from S seconds after start, for D seconds, emulated unit U presses N buttons a "
                  "second (1 to 10000, 100 000 presses at most), 1 to 8 over and over; repeatable" },
        { .name = "--virtual-unplug", .valueName = "[U:]S", .type = Type::text,
          .help = "S seconds after start, emulated unit U is unplugged: its ports go; repeatable" },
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
    using VirtualDevices::Press;

    /** "[U:]REST": the unit (default 1) and the rest; nothing for a bad unit. */
    std::optional<std::pair<int, juce::String>> unitAndRest (const juce::String& text)
    {
        // Text without a colon belongs to unit 1 and is passed on whole; "2:1@5" gives unit 2 and
        // "1@5".
        if (! text.containsChar (':'))
            return std::make_pair (1, text);
        const auto unit = text.upToFirstOccurrenceOf (":", false, false);
        // Two digits at most keep the number small. "0" and units beyond the emulated ones get
        // through here, because the number of units may not be known yet; check() refuses them.
        if (unit.isEmpty() || unit.length() > 2 || ! unit.containsOnly ("0123456789"))
            return std::nullopt;
        return std::make_pair (unit.getIntValue(), text.fromFirstOccurrenceOf (":", false, false));
    }

    /** Seconds as --virtual-press takes them: digits with at most one point, a day at most. */
    std::optional<double> secondsOf (const juce::String& text)
    {
        if (const auto p = Press::parse ("1@" + text))
            return p->seconds;
        return std::nullopt;
    }

    /** "[U:]B,B,...@S[+G]" as presses. */
    std::optional<std::vector<Press>> parseSequence (const juce::String& text)
    {
        const auto unit = unitAndRest (text);
        if (! unit || ! unit->second.containsChar ('@'))
            return std::nullopt;
        const auto buttons = juce::StringArray::fromTokens (unit->second.upToFirstOccurrenceOf ("@", false, false), ",", "");
        auto timing = unit->second.fromFirstOccurrenceOf ("@", false, false);
        const auto start = secondsOf (timing.upToFirstOccurrenceOf ("+", false, false));
        // The 0.6 applies only when there is no "+" at all. A "+" with bad or missing seconds
        // after it leaves gap empty, and the whole sequence is refused.
        const auto gap = timing.containsChar ('+') ? secondsOf (timing.fromFirstOccurrenceOf ("+", false, false)) : 0.6;
        if (! start || ! gap || buttons.isEmpty() || buttons.size() > 64)
            return std::nullopt;
        std::vector<Press> presses;
        for (const auto& b : buttons)
        {
            // The "@0" only completes the form that Press::parse expects, so that it can judge the
            // button; the unit and the time are replaced just below.
            auto p = Press::parse (b + "@0");
            if (! p)
                return std::nullopt;
            p->unit = unit->first;
            // presses.size() is still the index of the current button here, as it is added
            // afterwards: "1,2,3@2+0.5" gives presses at 2, 2.5 and 3 seconds.
            p->seconds = *start + *gap * (double) presses.size();
            presses.push_back (*p);
        }
        return presses;
    }

    /** "[U:]N@S+D" as presses: N a second, buttons 1 to 8 in turn. */
    std::optional<std::vector<Press>> parseFlood (const juce::String& text)
    {
        const auto unit = unitAndRest (text);
        if (! unit || ! unit->second.containsChar ('@') || ! unit->second.containsChar ('+'))
            return std::nullopt;
        const auto rate = unit->second.upToFirstOccurrenceOf ("@", false, false);
        const auto timing = unit->second.fromFirstOccurrenceOf ("@", false, false);
        const auto start = secondsOf (timing.upToFirstOccurrenceOf ("+", false, false));
        const auto length = secondsOf (timing.fromFirstOccurrenceOf ("+", false, false));
        // Five digits are enough for the highest rate, 10000, and keep getIntValue far from
        // overflow. The length is limited to 600 seconds apart from the limit on the total below.
        if (rate.isEmpty() || rate.length() > 5 || ! rate.containsOnly ("0123456789") || ! start || ! length || *length > 600)
            return std::nullopt;
        const int perSecond = rate.getIntValue();
        // Each press is a job of the bus until it is due: a flood of 100 000 at most.
        if (perSecond < 1 || perSecond > 10000 || perSecond * *length > 100000)
            return std::nullopt;
        std::vector<Press> presses;
        // The cast drops a fraction of a press: 5 a second for 0.5 seconds is 2.5, hence 2
        // presses.
        const auto count = (size_t) (perSecond * *length);
        presses.reserve (count);
        // "4@1+2" gives 8 presses, buttons 1 to 8, from 1 to 2.75 seconds. Each time is computed
        // from the index rather than by adding up a step, so rounding errors don't accumulate over
        // a long flood.
        for (size_t i = 0; i < count; ++i)
            presses.push_back ({ unit->first, (int) (i % 8) + 1, *start + (double) i / perSecond });
        return presses;
    }

    /** "[U:]S" as a press of no button. */
    std::optional<Press> parseUnplug (const juce::String& text)
    {
        const auto unit = unitAndRest (text);
        const auto seconds = unit ? secondsOf (unit->second) : std::nullopt;
        if (! seconds)
            return std::nullopt;
        return Press { unit->first, 0, *seconds };
    }

    // The table without the named options, in table order. Since it works by exclusion, an option
    // newly added to the table also reaches the program that calls this, unless its name is put on
    // the list there.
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

// An argument that is not an accepted option gives ok with Taken::no and leaves i alone, so the
// caller can try it as something else. Taken::yes is set before the value is looked at, so it also
// accompanies a failure: the result has to be checked as well. On success i stands on the last
// argument used, and the caller's own step moves past it. A repeated option overwrites its earlier
// value, except the press, sequence, flood and unplug options, which add up.
juce::Result GlobalOptions::take (const std::vector<Option>& accepted, const juce::StringArray& args, int& i,
                                  const juce::File& cwd, Taken& taken)
{
    taken = Taken::no;
    // A reference to the option's own element, so it still names the option in the messages below
    // after i has moved on to the value.
    const auto& a = args[i];
    const auto* option = Options::find (accepted, a);
    if (option == nullptr)
        return juce::Result::ok();

    taken = Taken::yes;
    juce::String value;
    if (option->takesValue())
    {
        if (i + 1 >= args.size() || args[i + 1].isEmpty())
            return juce::Result::fail (a + " needs a value");
        value = args[++i];
        // The value is judged before any field is written, so a refused one leaves the options as
        // they were.
        if (const auto problem = Options::problemWith (*option, value); problem.isNotEmpty())
            return juce::Result::fail (problem);
    }

    if (a == "--virtual-devices")      virtualDevices = true;
    else if (a == "--virtual-fault")   virtualFault = value;
    else if (a == "--virtual-kdorns" || a == "--virtual-stuck")
    {
        (a == "--virtual-kdorns" ? virtualKdorns : virtualStuck) = value.trim().getIntValue();
        // Asking for a number of units or a stuck one switches the emulation on by itself, as do
        // the press, flood and unplug options. --virtual-fault does not, which is why check()
        // tests for it.
        virtualDevices = true;
    }
    else if (a == "--virtual-press")
    {
        // virtualSetup() and check() dereference the parse of these strings without testing it, so
        // nothing that fails here may enter the list. The unit isn't compared with the number of
        // units yet, as --virtual-kdorns may follow later on the command line.
        if (! VirtualDevices::Press::parse (value))
            return juce::Result::fail (a + " takes [UNIT:]BUTTON@SECONDS (button 1 to 8), not " + value.quoted());
        virtualPresses.add (value);
        virtualDevices = true;
    }
    else if (a == "--virtual-presses" || a == "--virtual-flood" || a == "--virtual-unplug")
    {
        // Parsed only to see whether the text is well formed; the presses are dropped and made
        // again from the text in virtualSetup().
        const bool good = a == "--virtual-presses" ? parseSequence (value).has_value()
                        : a == "--virtual-flood"   ? parseFlood (value).has_value()
                                                   : parseUnplug (value).has_value();
        if (! good)
        {
            const auto form = a == "--virtual-presses" ? "[U:]B,B,...@S[+G]" : a == "--virtual-flood" ? "[U:]N@S+D" : "[U:]S";
            return juce::Result::fail (a + " takes " + form + ", not " + value.quoted());
        }
        (a == "--virtual-presses" ? virtualSequences : a == "--virtual-flood" ? virtualFloods : virtualUnplugs).add (value);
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

juce::Result GlobalOptions::check() const
{
    if (virtualFault.isNotEmpty() && ! virtualDevices)
        return juce::Result::fail ("--virtual-fault needs --virtual-devices");
    // The default of 0 means no stuck unit and passes, since there is at least one unit.
    if (virtualStuck > virtualKdorns)
        return juce::Result::fail ("--virtual-stuck: there is no emulated K-Dorn " + juce::String (virtualStuck));
    // Comes before the loop over the whole setup, which holds these presses too, so that a unit
    // too high is reported under the option that named it.
    for (const auto& p : virtualPresses)
        if (const auto press = VirtualDevices::Press::parse (p); press->unit > virtualKdorns)
            return juce::Result::fail ("--virtual-press: there is no emulated K-Dorn " + juce::String (press->unit));
    // Works on the expanded presses, so it covers the units of sequences and floods, and also a
    // unit below 1.
    for (const auto& p : virtualSetup().presses)
        if (p.unit < 1 || p.unit > virtualKdorns)
            return juce::Result::fail ("--virtual-presses: there is no emulated K-Dorn " + juce::String (p.unit));
    for (const auto& u : virtualUnplugs)
        if (const auto unplug = parseUnplug (u); unplug->unit < 1 || unplug->unit > virtualKdorns)
            return juce::Result::fail ("--virtual-unplug: there is no emulated K-Dorn " + juce::String (unplug->unit));
    // Only an existing file is refused; a folder that does not exist yet passes, and so does an
    // option that was not given.
    if (settingsDir.existsAsFile())
        return juce::Result::fail ("--settings-dir: " + settingsDir.getFullPathName() + " is a file, not a folder");
    return juce::Result::ok();
}

// Checks first, so a bad combination is reported before anything has changed. The settings folder
// comes last because it cannot fail here: any earlier failure leaves it untouched.
juce::Result GlobalOptions::apply() const
{
    if (const auto checked = check(); checked.failed())
        return checked;

    if (firmwareServer.isNotEmpty())
        if (const auto set = zelko::FirmwareServer::setBaseUrl (firmwareServer); set.failed())
            return juce::Result::fail ("--firmware-server: " + set.getErrorMessage());

    // A default-constructed File stands for an option that was not given.
    if (midiTrace != juce::File() && ! MidiPorts::setTraceFile (midiTrace))
        return juce::Result::fail ("--midi-trace: cannot write " + midiTrace.getFullPathName());

    if (virtualDevices)
        if (const auto installed = VirtualDevices::install (virtualSetup()); installed.failed())
        {
            // The trace file may already be in effect by now, and this failure must not leave it
            // so.
            release();
            return juce::Result::fail ("--virtual-fault: " + installed.getErrorMessage());
        }

    if (settingsDir != juce::File())
        SteloPlus::setSettingsFolder (settingsDir);
    return juce::Result::ok();
}

// Presses are appended by kind, first the single ones, then sequences, then floods, and are not
// sorted by time: with "1@9" and a sequence starting at 2 seconds, the press at 9 stands first.
VirtualDevices::Setup GlobalOptions::virtualSetup() const
{
    VirtualDevices::Setup setup;
    setup.fault = virtualFault;
    setup.units = virtualKdorns;
    setup.stuck = virtualStuck;
    for (const auto& p : virtualPresses)
        setup.presses.push_back (*VirtualDevices::Press::parse (p));
    for (const auto& s : virtualSequences)
        if (const auto presses = parseSequence (s))
            setup.presses.insert (setup.presses.end(), presses->begin(), presses->end());
    for (const auto& f : virtualFloods)
        if (const auto presses = parseFlood (f))
            setup.presses.insert (setup.presses.end(), presses->begin(), presses->end());
    for (const auto& u : virtualUnplugs)
        setup.unplugs.push_back (*parseUnplug (u));
    return setup;
}

// Static and independent of the fields, so it needs no record of what was applied. It resets both
// the trace and the emulation even when only one was in use, and apply() calls it too when
// installing the devices fails.
void GlobalOptions::release()
{
    MidiPorts::setTraceFile ({});
    VirtualDevices::uninstall();
}

