/*
 * Builds the text, the optional channel list and the buttons in the constructor and lays them out
 * in resized. A click ends the modal state of the enclosing juce::DialogWindow with its result;
 * outside such a window it does nothing.
 */
#include "QuickChoice.h"

QuickChoice::QuickChoice (const juce::String& text, std::vector<Choice> choices, bool withChannelList)
    : hasChannels (withChannelList)
{
    addAndMakeVisible (label);
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);

    if (hasChannels)
    {
        addAndMakeVisible (channels);
        for (int ch = 1; ch <= 16; ++ch)
            channels.addItem (juce::String (ch), ch);
        channels.setSelectedId (1, juce::dontSendNotification);
        channels.setTitle (TRANS ("Channel"));
    }

    for (const auto& choice : choices)
    {
        auto button = std::make_unique<juce::TextButton> (choice.text);
        const int result = choice.result;
        button->onClick = [this, result] {
            // Item ids are the channel numbers: with channel 10 chosen, a button of result 1
            // returns 10, while one of result 0 still returns 0.
            const int value = hasChannels && result != 0 ? channels.getSelectedId() : result;
            if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
                dialog->exitModalState (value);
        };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }

    extraLines = juce::jmax (0, juce::StringArray::fromLines (text).size() - 1);
    // Comes last because setSize calls resized, which needs the buttons and extraLines.
    setSize (hasChannels ? 320 : (extraLines > 0 ? 520 : 360), (hasChannels ? 130 : 100) + extraLines * lineHeight);
}

void QuickChoice::resized()
{
    auto area = getLocalBounds().reduced (12);
    label.setBounds (area.removeFromTop (28 + extraLines * lineHeight));
    if (hasChannels)
        channels.setBounds (area.removeFromTop (30).reduced (0, 3).withWidth (90));

    auto row = area.removeFromBottom (28);
    const int width = juce::jmin (130, (row.getWidth() - 8 * ((int) buttons.size() - 1)) / juce::jmax (1, (int) buttons.size()));
    // Placed from the right, last button first, so the choices read left to right in their given
    // order.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
    {
        (*it)->setBounds (row.removeFromRight (width));
        row.removeFromRight (8);
    }
}
