#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace Hosts
{
    /** Turns bytes as they come off a wire into whole messages: a System Exclusive message that
        arrives in pieces (sequencer events of the system's size, raw MIDI reads) leaves in one,
        running status is expanded, and real-time bytes inside a message pass on their own. A
        status byte that cuts a System Exclusive message short drops what came of it, as a device
        does; data bytes with no status are dropped. */
    class MidiStream
    {
    public:
        using Sink = std::function<void (const juce::MidiMessage&)>;

        void feed (const std::uint8_t* data, size_t size, const Sink& sink);
        void reset();

        /** A message above this many bytes is dropped whole: no device takes it. */
        static constexpr size_t maxSysex = 1 << 20;

    private:
        std::vector<std::uint8_t> pending;
        std::uint8_t runningStatus = 0;
        bool inSysex = false, oversized = false;
    };

} // namespace Hosts
