#pragma once

#include "widgets/Keyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The content of a small modal dialog: a line of text, an optional list of MIDI channels and a
    row of buttons, each of which ends the dialog with its result (0 is Cancel). With the channel
    list, the buttons' result is the chosen channel (1-16). */
class QuickChoice : public juce::Component
{
public:
    struct Choice
    {
        juce::String text;
        int result;
    };

    QuickChoice (const juce::String& text, std::vector<Choice> choices, bool withChannelList = false);

    juce::ComboBox& getChannelList() { return channels; }
    juce::TextButton& getButton (int index) { return *buttons[(size_t) index]; }

    void resized() override;

    static constexpr int lineHeight = 20;

private:
    juce::Label label;
    Keyboard::Selector channels;
    bool hasChannels;
    int extraLines = 0; // a text of several lines makes the dialog taller
    std::vector<std::unique_ptr<juce::TextButton>> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickChoice)
};
