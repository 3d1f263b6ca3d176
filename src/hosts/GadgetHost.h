#pragma once

#include "MidiStream.h"
#include "PollingHost.h"

#include <memory>

namespace Hosts
{
    /** Serves emulated units as USB MIDI devices on dummy_hcd, through the kernel's USB gadget
        configfs with the MIDI function: each attached port pair is a USB device whose product
        is the port's name ("K-Dorn", "Zelko firmware upgrade"), which the system's own USB MIDI
        driver turns into the client and port a PC shows. The device's side is the gadget card's
        raw MIDI device; the gadget card's own sequencer client is unbound, so programs list only
        the PC's side. Detaching unplugs the device. Needs root, configfs and dummy_hcd. */
    class GadgetHost : public PollingHost
    {
    public:
        /** Null, with the reason in `whyNot`, when there is no configfs gadget support or no dummy_udc. */
        static std::unique_ptr<GadgetHost> open (juce::String& whyNot);
        ~GadgetHost() override;

        /** Blocks until the system has made its port of the device (a few hundred ms), as an
            enumeration takes. */
        int attach (const juce::String& name, Receiver fromProgram, bool receives, bool sends) override;
        void detach (int endpointId) override;
        juce::String describe (int endpointId) override;

    protected:
        std::vector<pollfd> descriptors() override;
        void readable (const std::vector<pollfd>& ready) override;
        void deliver (int endpointId, const juce::MidiMessage& message) override;

    private:
        GadgetHost();
        struct Gadget;
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
} // namespace Hosts
