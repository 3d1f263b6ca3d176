/*
 * Turns the options of lumo emulate into a setup of virtual units, then hands it to a sequencer
 * host, whose serving call gives the exit status. The setup is built and checked before a host is
 * opened, so a bad option ends as a usage error first. In a build without LUMO_SEQUENCER the
 * options are still read and checked, and the command then fails with a message.
 */
#include "Commands.h"

#include "devices/EmulatedUnits.h"

#if LUMO_SEQUENCER
 #include "hosts/Emulation.h"
 #include "hosts/SequencerHost.h"
#endif

#include <iostream>

namespace
{
    /** The setup lumo emulate's options give; a usage error for a press that names no unit. */
    VirtualDevices::Setup setupOf (const Options::Values& v)
    {
        VirtualDevices::Setup setup;
        setup.units = v.integer ("--kdorns", 1);
        setup.stuck = v.integer ("--stuck", 0);
        setup.fault = v.text ("--fault");
        if (v.has ("--press"))
        {
            // Splits at commas and trims before parsing, so "1@2, 2:3@5" is parsed as two presses;
            // an error quotes the piece untrimmed.
            for (const auto& p : juce::StringArray::fromTokens (v.text ("--press"), ",", ""))
            {
                const auto press = VirtualDevices::Press::parse (p.trim());
                if (! press)
                    throw Cli::UsageError (("--press takes [UNIT:]BUTTON@SECONDS (button 1 to 8), not " + p.quoted()).toStdString());
                setup.presses.push_back (*press);
            }
        }
        // Must follow the loop above, so that the check sees the presses together with the unit
        // counts.
        if (const auto checked = setup.check(); checked.failed())
            throw Cli::UsageError (checked.getErrorMessage().toStdString());
        return setup;
    }
} // namespace

int Cli::emulate (const Values& v)
{
    const auto setup = setupOf (v);
#if LUMO_SEQUENCER
    juce::String whyNot;
    auto host = Hosts::SequencerHost::open (whyNot);
    if (host == nullptr)
        return fail (whyNot + " lumo emulate needs one; --virtual-devices emulates units inside the program instead.");

    printLine ("Emulating " + juce::String (setup.units) + (setup.units == 1 ? " K-Dorn" : " K-Dorns")
               + " on the ALSA sequencer; Ctrl+C ends.");
    return Hosts::serve (*host, setup, std::cout);
#else
    juce::ignoreUnused (setup);
    return fail ("lumo emulate is for Linux: Windows has no virtual MIDI ports without a third-party driver. "
                 "Use --virtual-devices to emulate units inside the program.");
#endif
}
