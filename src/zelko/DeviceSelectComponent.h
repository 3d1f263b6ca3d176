#pragma once

#include "dialogs/PortLights.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelko
{
    /** Asks for a MIDI input port. Hosted by a modal dialog window: "OK" ends it with 1 and
        leaves the choice in `deviceName`; "Cancel" closes it as its close button would. The list
        is read again about once a second (no port-change notification in this JUCE) and keeps
        the choice while that port is still there. Each row's light flashes when its unit sends
        anything. */
    class DeviceSelectComponent : public juce::Component,
                                  public juce::Button::Listener,
                                  public juce::ComboBox::Listener,
                                  private juce::Timer
    {
    public:
        DeviceSelectComponent();
        ~DeviceSelectComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;
        void comboBoxChanged (juce::ComboBox*) override;

        juce::String deviceName;

        void refreshPorts();

    private:
        void timerCallback() override { refreshPorts(); }

        PortLights list; // a light per port, flashing as its unit sends
        juce::TextButton cancelButton { TRANS ("Cancel") };
        juce::TextButton okButton { TRANS ("OK") };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSelectComponent)
    };
} // namespace zelko
