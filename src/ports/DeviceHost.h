#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace MidiPorts
{
    /** What an emulated device plugs into: the in-process bus, the system's sequencer, a USB
        gadget. The device sees only this side of it, so the same device can be served anywhere.

        Threads: `fromProgram` runs on whatever thread the host receives on; delayed messages and
        posted jobs run on the host's own thread. A device calls these with its own state locked,
        so no call may run device code before it returns. */
    class DeviceHost
    {
    public:
        using Receiver = std::function<void (const juce::MidiMessage&)>;

        virtual ~DeviceHost() = default;

        /** Plugs in a unit's ports under `name`. `fromProgram` is called for every message the
            program sends to it, a System Exclusive message whole. Returns the endpoint id, never 0. */
        virtual int attach (const juce::String& name, Receiver fromProgram, bool receives = true, bool sends = true) = 0;

        /** Unplugs the ports; nothing reaches the device afterwards. */
        virtual void detach (int endpointId) = 0;

        /** Sends a message to the program after `delayMs`, on the host's thread. Messages keep
            their order for equal delays. A detached endpoint's messages go nowhere. */
        virtual void sendToProgram (int endpointId, const juce::MidiMessage& message, int delayMs = 0) = 0;

        /** Runs a job on the host's thread after `delayMs` (a device restarting, say). */
        virtual void post (int delayMs, std::function<void()> job) = 0;

        /** What a device did that the wire does not show ("erased", "block 3 written"), for a host
            that logs it; `endpointId` is 0 when the device is unplugged. Called with the device's
            state locked. */
        virtual void report (int endpointId, const juce::String& event) { juce::ignoreUnused (endpointId, event); }

        /** How programs see the endpoint, for logs ("client 129, port 129:0 \"K-Dorn MIDI 1\"");
            empty where there is nothing more to say than its name. */
        virtual juce::String describe (int endpointId) { juce::ignoreUnused (endpointId); return {}; }
    };
} // namespace MidiPorts
