#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelko
{
    /** Asks for a MIDI input port. Hosted by a modal dialog window: "OK" ends it with 1 and
        leaves the choice in `deviceName`; "Cancel" closes it as its close button would. */
    class DeviceSelectComponent : public juce::Component,
                                  public juce::Button::Listener,
                                  public juce::ComboBox::Listener
    {
    public:
        DeviceSelectComponent();
        ~DeviceSelectComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;
        void comboBoxChanged (juce::ComboBox*) override;

        juce::String deviceName;

    private:
        juce::ComboBox list;
        juce::TextButton cancelButton { "Cancel" };
        juce::TextButton okButton { "OK" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSelectComponent)
    };
} // namespace zelko
