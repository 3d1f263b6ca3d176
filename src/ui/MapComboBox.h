#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A drop-down whose items can each carry an integer, indexed by item position. */
class MapComboBox : public juce::ComboBox
{
public:
    MapComboBox();

    /** The value of the selected item; 0 with no selection or when the item has no value. */
    int getMappedValue() const;

    /** Whoever refills the items refills this alongside. */
    juce::Array<int>& get_values() { return values; } // NOLINT: the name the panel knows it by

private:
    juce::Array<int> values;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapComboBox)
};
