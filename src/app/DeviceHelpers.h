#pragma once

#include <juce_core/juce_core.h>

namespace DeviceHelpers
{
    /** Whether an output port looks like one the editor can talk to: its name holds a "K" and
        "Dorn", or "ZELKO" and "Midi", each anywhere and ignoring case. */
    bool validDeviceName (const juce::String& name);
} // namespace DeviceHelpers
