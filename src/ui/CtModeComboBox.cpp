/*
 * Fills the mode selector from the named modes, selects the editor's current one and turns the
 * selected row back into a mode through modIdForSel.
 */
#include "CtModeComboBox.h"

#include "app/SteloPlus.h"
#include "midi/DeviceImage.h"

CtModeComboBox::CtModeComboBox() : Keyboard::Selector (juce::String())
{
    for (int m = 0; m < CtMode::count; ++m)
    {
        // A mode without a name gets no row, but the ids of the others still follow their mode
        // numbers.
        const auto name = CtMode::nameForType (m);
        if (name.isNotEmpty())
            addItem (name, m + 1);
    }

    const auto* stelo = SteloPlus::singletonHolder.get();
    setSelectedItemIndex (stelo != nullptr ? stelo->getCurrentCtMode().type : 0, juce::dontSendNotification);
}

CtMode CtModeComboBox::getSelectedMode() const
{
    // The row index, not the item id, is looked up, so modIdForSel must list the modes in the
    // order of the rows.
    const auto index = getSelectedItemIndex();
    // With nothing selected the first mode stands in, as elsewhere for an unknown mode.
    if (index < 0 || index >= (int) std::size (modIdForSel))
        return CtMode (0);
    return CtMode (modIdForSel[index]);
}

std::unique_ptr<juce::AccessibilityHandler> CtModeComboBox::createAccessibilityHandler()
{
    return makeSelectorAccessibilityHandler (*this);
}
