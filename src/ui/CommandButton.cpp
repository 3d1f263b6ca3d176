/*
 * Turns Space on an enabled button into a click and leaves the rest to TextButton.
 */
#include "CommandButton.h"

bool CommandButton::keyPressed (const juce::KeyPress& key)
{
    if (isEnabled() && key.isKeyCode (juce::KeyPress::spaceKey))
    {
        triggerClick();
        return true;
    }
    return juce::TextButton::keyPressed (key);
}
