#pragma once

#include "MapComboBox.h"

#include "model/CtMode.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The DAW mode selector: one item per mode, item id = mode number + 1. */
class CtModeComboBox : public Keyboard::Selector
{
public:
    /** Fills the items and selects the editor's current mode, without notification. */
    CtModeComboBox();

    CtMode getSelectedMode() const;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CtModeComboBox)
};
