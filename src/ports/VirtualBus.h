#pragma once

#include "DeviceHost.h"
#include "MidiPorts.h"

#include <functional>

namespace MidiPorts
{
    /** An in-process MIDI service on which emulated devices appear as named ports.

        Seen from the program, a device's port pair is an output (the program sends, the device
        receives) and an input (the device sends, the program receives). Messages to the program
        are delivered on the bus's own thread, as a real MIDI service does. Devices can attach and
        detach while ports are open: sending to a detached device goes nowhere, and an input of a
        detached device stays silent. */
    class VirtualBus : public Service, public DeviceHost
    {
    public:
        /** With `usbNames`, ports are named as the Linux USB driver names a unit's ("K-Dorn" is
            listed as "K-Dorn MIDI 1"), so flows that lean on a device's bare name show here. */
        explicit VirtualBus (bool usbNames = false);
        ~VirtualBus() override;

        /** Attaches a device's ports under `name`. `fromProgram` is called on the sending thread for
            every message the program sends to it. Returns the device's endpoint id. */
        int attach (const juce::String& name, Receiver fromProgram, bool receives = true, bool sends = true) override;

        /** Removes the device's ports; nothing reaches it afterwards. */
        void detach (int endpointId) override;

        /** Delivers a message to every started program input of the endpoint, on the bus thread,
            after `delayMs`. Messages keep their order for equal delays. */
        void sendToProgram (int endpointId, const juce::MidiMessage& message, int delayMs = 0) override;

        /** Runs a job on the bus thread after `delayMs` (a device restarting, say). */
        void post (int delayMs, std::function<void()> job) override;

        /** Waits until every job due so far has run; for tests. */
        void flush();

        /** Identifiers are the system's on Linux for a USB unit ("20-0", "24-0", ...): one that
            attaches takes the lowest free one, which may be one that a unit that left had, another
            unit or the same unit as another device (its boot loader), as there. A device's input
            and output are one unit. */
        std::vector<Port> getOutputs() override;
        std::vector<Port> getInputs() override;
        juce::StringArray getOutputNames() override;
        juce::StringArray getInputNames() override;
        std::unique_ptr<Output> openOutput (int index) override;
        std::unique_ptr<Input> openInput (int index, juce::MidiInputCallback* callback) override;

        struct Impl;

    private:
        std::shared_ptr<Impl> impl;
    };
} // namespace MidiPorts
