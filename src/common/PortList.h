#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace PortList
{
    /** Shows `names` in `box`, keeping the user's choice while it is still there (else the
        first). This JUCE has no port-change notification, so the choosers poll and call this.
        False when nothing changed, or while the drop-down is open: it would show items that no
        longer exist, and is refreshed once it closes. */
    inline bool refresh (juce::ComboBox& box, const juce::StringArray& names)
    {
        juce::StringArray shown;
        for (int i = 0; i < box.getNumItems(); ++i)
            shown.add (box.getItemText (i));
        if (names == shown || box.isPopupActive())
            return false;

        const auto chosen = box.getText();
        box.clear (juce::dontSendNotification);
        box.addItemList (names, 1);
        box.setSelectedItemIndex (juce::jmax (0, names.indexOf (chosen)), juce::dontSendNotification);
        return true;
    }
} // namespace PortList
