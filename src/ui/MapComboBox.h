#pragma once

#include "widgets/Keyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** JUCE's own handler for a drop-down gives its shown text as the title, so a screen reader
    would say "Trigger" with no word of what is chosen. This one gives the component's title as
    the title and the shown text as the value. */
std::unique_ptr<juce::AccessibilityHandler> makeSelectorAccessibilityHandler (juce::ComboBox& box);

/** A drop-down whose items can each carry an integer, indexed by item position. */
class MapComboBox : public Keyboard::Selector
{
public:
    MapComboBox();

    /** The value of the selected item; 0 with no selection or when the item has no value. */
    int getMappedValue() const;

    /** Whoever refills the items refills this alongside. */
    juce::Array<int>& get_values() { return values; } // NOLINT: the name the panel knows it by

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return makeSelectorAccessibilityHandler (*this);
    }

private:
    juce::Array<int> values;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapComboBox)
};
