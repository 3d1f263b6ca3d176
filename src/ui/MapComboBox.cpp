#include "MapComboBox.h"

MapComboBox::MapComboBox() : juce::ComboBox (juce::String()) {}

int MapComboBox::getMappedValue() const
{
    const auto index = getSelectedItemIndex();
    // Unsigned, so that "no selection" (-1) falls outside as well.
    if ((unsigned int) index < (unsigned int) values.size())
        return values[index];
    return 0;
}
