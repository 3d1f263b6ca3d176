/*
 * Reads the port names of the MIDI service and filters them.
 */
#include "DeviceHelpers.h"

#include "ports/MidiPorts.h"

juce::StringArray zelko::DeviceHelpers::getDeviceNames (bool outputs)
{
    auto& service = MidiPorts::service();
    const auto reported = outputs ? service.getOutputNames() : service.getInputNames();

    juce::StringArray names;
    // Trimming only tests for blanks; the name itself is kept as reported.
    for (const auto& name : reported)
        if (name.trim().isNotEmpty())
            names.addIfNotAlreadyThere (name, false);

    return names;
}
