#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The type of the panel's command buttons; the panel finds them among its children by it.
    Space clicks it as Return does, so every command is reachable from the keyboard. */
class CommandButton : public juce::TextButton
{
public:
    CommandButton() = default;

    bool keyPressed (const juce::KeyPress& key) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandButton)
};
