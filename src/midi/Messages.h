#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Messages
{
    /** The mapping message: a copy of the device image stamped with the mode number. */
    juce::MidiMessage makeStart (int mode);
} // namespace Messages
