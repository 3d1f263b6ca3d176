#pragma once

#include <juce_core/juce_core.h>

namespace zelko::DeviceHelpers
{
    /** The MIDI output (true) or input (false) port names in the service's order, without exact
        duplicates and without blank names. */
    juce::StringArray getDeviceNames (bool outputs);
} // namespace zelko::DeviceHelpers
