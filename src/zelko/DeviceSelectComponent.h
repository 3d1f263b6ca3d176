#pragma once

#include "widgets/PortLights.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zelko
{
    /** Asks for a MIDI input port. Hosted by a modal dialog window: "OK" ends it with 1 and
        leaves the choice in `deviceName`; "Cancel" closes it as its close button would. The list
        is read again about once a second (no port-change notification in this JUCE) and keeps
        the choice while that port is still there. Each row's light flashes when its unit sends
        anything.

        Given an offer, the ports that appeared after the upgrade-mode request come first: one
        alone is chosen and marked as the unit's the user picked; several are marked new, and
        the user is asked which, with nothing chosen. Then come the ports the offer prefers,
        the first of them chosen, then the rest. */
    class DeviceSelectComponent : public juce::Component,
                                  public juce::Button::Listener,
                                  public juce::ComboBox::Listener,
                                  private juce::Timer
    {
    public:
        /** The restarted unit's boot-loader ports, read again with the list. */
        struct Offer
        {
            std::function<juce::StringArray()> appeared;
            juce::String productName;
            /** A port to list before the others and to choose (step 1: one that names a product). */
            std::function<bool (const juce::String&)> preferred;
        };

        DeviceSelectComponent();
        explicit DeviceSelectComponent (Offer offer);
        ~DeviceSelectComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;
        void comboBoxChanged (juce::ComboBox*) override;

        juce::String deviceName;

        void refreshPorts();

    private:
        void timerCallback() override { refreshPorts(); }
        void fill (bool first);

        const Offer offer;
        juce::StringArray ports; // the list's, in its order
        bool userChose = false;
        juce::Label hint;
        PortLights list; // a light per port, flashing as its unit sends
        juce::TextButton cancelButton { TRANS ("Cancel") };
        juce::TextButton okButton { TRANS ("OK") };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSelectComponent)
    };
} // namespace zelko
