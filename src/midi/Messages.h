#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

/** The bytes of one mapping message, F0 to F7. */
using MappingMessage = std::array<std::uint8_t, 40>;

namespace Messages
{
    /** The mapping message: a copy of the device image stamped with the mode number. */
    juce::MidiMessage makeStart (int mode);

    /** The message type a mode sends: its template's for the factory modes, else the user mode's. */
    int typeForMode (int mode);

    /** Whether bytes are a mapping message the editor could have made, with the reason when not:
        framing, manufacturer, header, data bytes below 0x80, channels 0-15, mode 0-6 with its
        message type, trigger mode 0 or 0x55, device status 0 or 1, reserved bytes zero. */
    juce::Result checkMapping (const std::uint8_t* data, int size);
} // namespace Messages
