#pragma once

#include "midi/Presses.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

/** One MIDI message in the user's words, as the MIDI monitor and `lumo monitor` show it: the
    message with the naming tables' names, the button of the mode shown that sends it, and for
    System Exclusive its length and what it is. A malformed message is said to be one, with what
    is wrong, and is never matched to a button. */
namespace MonitorWords
{
    struct Words
    {
        juce::String message;       ///< "CC 20, value 127, channel 1"
        std::optional<int> button;  ///< 1-8: the button of the mode shown that sends it
        int sysexLength = 0;        ///< a System Exclusive message's bytes, F0 to F7; 0 for others
        juce::String sysexKind;     ///< what a System Exclusive message is, or a boot-loader packet ended
        bool malformed = false;
    };

    /** `shown`: the assignment of the mode shown; null names no button. */
    Words describe (const std::uint8_t* data, int size, const Presses::Assignment* shown);

    /** The bytes as two-digit upper-case hex, space-separated. */
    juce::String hex (const std::uint8_t* data, int size);

    /** "Note 20", "CC 20", "Program 20" with "on channel 1": how the check names a press. */
    juce::String pressInWords (const Presses::Sent& sent);

    /** Boot-loader packets travel as nibble notes (a Note On on channel 16 per half byte); this
        gathers one direction's notes back into bytes and names a packet once it is whole. */
    class PacketAssembler
    {
    public:
        /** Takes the next message; returns what a packet ends with it ("boot-loader packet:
            write block 3, 530 bytes"), empty otherwise. */
        juce::String take (const std::uint8_t* data, int size);

    private:
        std::vector<std::uint8_t> bytes;
        int highNibble = -1;
    };
} // namespace MonitorWords
