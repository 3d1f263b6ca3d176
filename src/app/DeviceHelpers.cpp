/*
 * Tests port names by substrings alone: "k-dorn 2" passes, "ZELKO" without "Midi" does not.
 */
#include "DeviceHelpers.h"

namespace DeviceHelpers
{
    bool validDeviceName (const juce::String& name)
    {
        if (name.containsIgnoreCase ("K") && name.containsIgnoreCase ("Dorn"))
            return true;

        return name.containsIgnoreCase ("ZELKO") && name.containsIgnoreCase ("Midi");
    }
} // namespace DeviceHelpers
