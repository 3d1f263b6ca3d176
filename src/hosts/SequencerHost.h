#pragma once

#include "MidiStream.h"
#include "PollingHost.h"

#include <memory>

namespace Hosts
{
    /** Serves emulated units as ALSA sequencer clients, one per attached port pair, named as a
        USB unit's: client "K-Dorn" with the port "K-Dorn MIDI 1". A unit that detaches and comes
        back is a new client with a new number, as a re-plugged unit is. What the program sends is
        reassembled from the sequencer's events before the device sees it. */
    class SequencerHost : public PollingHost
    {
    public:
        /** Null, with the reason in `whyNot`, when the system has no sequencer to use. */
        static std::unique_ptr<SequencerHost> open (juce::String& whyNot);
        ~SequencerHost() override;

        int attach (const juce::String& name, Receiver fromProgram, bool receives, bool sends) override;
        void detach (int endpointId) override;
        juce::String describe (int endpointId) override;

    protected:
        std::vector<pollfd> descriptors() override;
        void readable (const std::vector<pollfd>& ready) override;
        void deliver (int endpointId, const juce::MidiMessage& message) override;

    private:
        SequencerHost();
        struct Client;
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
} // namespace Hosts
