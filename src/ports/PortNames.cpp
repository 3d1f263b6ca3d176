/*
 * Tests port names for boot loaders and known devices, and lists the process-wide service's names
 * for a chooser.
 */
#include "PortNames.h"

#include "MidiPorts.h"

namespace PortNames
{
    bool isBootLoaderPort (const juce::String& portName)
    {
        return portName.contains (bootLoader);
    }

    bool isBootLoaderChoice (const juce::String& portName)
    {
        // "Whole word" means no letter or digit may touch the phrase on either side.
        return portName.containsWholeWordIgnoreCase (bootLoader);
    }
} // namespace PortNames

bool DeviceHelpers::validDeviceName (const juce::String& name)
{
    if (name.containsIgnoreCase ("K") && name.containsIgnoreCase ("Dorn"))
        return true;

    return name.containsIgnoreCase ("ZELKO") && name.containsIgnoreCase ("Midi");
}

juce::StringArray zelko::DeviceHelpers::getDeviceNames (bool outputs)
{
    auto& service = MidiPorts::service();
    const auto reported = outputs ? service.getOutputNames() : service.getInputNames();

    juce::StringArray names;
    // Trimming serves only the blank test; names are added untouched, and those differing in case
    // both stay.
    for (const auto& name : reported)
        if (name.trim().isNotEmpty())
            names.addIfNotAlreadyThere (name, false);

    return names;
}
