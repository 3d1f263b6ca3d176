#pragma once

#include "CliCommon.h"

#include "ports/MidiPorts.h"

#include <cstdint>
#include <functional>
#include <memory>

/** What `lumo monitor` and `lumo check` share: the unit's input, opened by name, its messages
    handed over on the service's thread, the unit's going noticed, and Ctrl+C taken as the end. */
namespace Cli
{
    class UnitInput : private juce::MidiInputCallback
    {
    public:
        using Receive = std::function<void (const std::uint8_t* data, int size)>;

        explicit UnitInput (Receive receive) : onMessage (std::move (receive)) {}
        ~UnitInput() override { input.reset(); }

        /** Opens and starts the input; fails with the reason for the user. */
        juce::Result open (const juce::String& port);

        /** Whether the port is still listed (asked at most every quarter of a second). */
        bool isStillThere();

        /** Until `done` says so, Ctrl+C or the port's going: waits in short slices, calling `each`
            between them. Returns false when the port went. */
        bool runUntil (const std::function<bool()>& done, const std::function<void()>& each);

        /** Set by SIGINT and SIGTERM once the loop runs. */
        static bool interrupted();

    private:
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            onMessage (m.getRawData(), m.getRawDataSize());
        }

        Receive onMessage;
        juce::String name;
        std::unique_ptr<MidiPorts::Input> input;
        double lastLookMs = 0;
        bool there = true;
    };
} // namespace Cli
