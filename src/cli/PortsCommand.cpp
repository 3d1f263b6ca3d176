#include "Commands.h"

#include "ports/MidiPorts.h"
#include "ports/PortNames.h"
#include "upgrade/Product.h"

#include <iostream>

namespace
{
    /** A tab, the recognised product number and its name (2000 and "Unknown" for none), so the
        last two fields of every line are the product's. */
    juce::String productColumn (const juce::String& name)
    {
        const int pid = zelko::Product::fromDeviceName (name);
        return "\t" + juce::String (pid) + "\t" + zelko::Product::getName (pid);
    }
} // namespace

int Cli::ports (const Values&)
{
    auto& midi = MidiPorts::service();
    // No MIDI service is a state of the system, not a failure: an empty list, said once.
    if (const auto reason = midi.getUnavailableReason(); reason.isNotEmpty())
    {
        std::cout.flush();
        std::cerr << reason.toStdString() << std::endl;
        return Exit::ok;
    }

    for (const auto& name : midi.getOutputNames())
        printLine ("OUT\t" + name + (DeviceHelpers::validDeviceName (name) ? "\teditor" : "") + productColumn (name));
    for (const auto& name : midi.getInputNames())
        printLine ("IN\t" + name + productColumn (name));

    return Exit::ok;
}
