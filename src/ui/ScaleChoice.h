#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The scale chosen in the command menu ("Scale": Automatic or a percentage), kept in the
    settings file under "scale", and the one --scale gives for a single run. */
namespace ScaleChoice
{
    /** The menu's items carry these ids: automatic, then automatic + percent. */
    constexpr int automaticId = 1000;

    /** The percentages the menu offers. */
    const juce::Array<int>& offered();

    /** At start-up, once the settings can be read: puts into effect the scale of --scale (empty
        when not given), else the one chosen, else the desktop's. A bad value of either is
        reported in one line on stderr and passed over. */
    void startUp (const juce::String& fromCommandLine);

    /** The scale chosen in the settings, 0 for automatic (also for a bad stored value). */
    int chosenPercent();

    /** "Scale" with its items, the chosen one ticked. */
    juce::PopupMenu menu();

    /** Takes a menu item: keeps the choice and applies it at once. False when `itemId` is none of
        the menu's. */
    bool choose (int itemId);
} // namespace ScaleChoice
