#pragma once

#include "widgets/Keyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelko
{
    /** Asks for one firmware version of a catalogue tree (entries with `name`, `version`, `fw`).
        Hosted by a modal dialog window: "OK" ends it with 1, "Cancel" closes it. */
    class FirmwareSelectComponent : public juce::Component,
                                    public juce::Button::Listener,
                                    public juce::ComboBox::Listener
    {
    public:
        explicit FirmwareSelectComponent (const juce::ValueTree& firmwares);
        ~FirmwareSelectComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;
        void comboBoxChanged (juce::ComboBox*) override;

        /** The firmware server's address of the chosen image, or an empty URL when nothing is chosen. */
        juce::URL getDownloadUrl() const;

        /** The chosen entry's `sha256` attribute, empty when it has none or nothing is chosen. */
        juce::String getSha256() const;

    private:
        Keyboard::Selector list;
        juce::TextButton cancelButton { TRANS ("Cancel") };
        juce::TextButton okButton { TRANS ("OK") };
        juce::ValueTree firmwares;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareSelectComponent)
    };
} // namespace zelko
