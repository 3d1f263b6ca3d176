#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelko::ChooserLayout
{
    constexpr int width = 300;
    constexpr int height = 200;

    /** A list across the middle and two touching buttons at the bottom right, "Cancel" outermost. */
    void place (juce::Component& panel, juce::ComboBox& list, juce::Button& ok, juce::Button& cancel);

    /** The modal result "OK" gives the enclosing dialog. */
    void confirm (juce::Component& panel);

    /** Closes the enclosing dialog as its title-bar close button would. */
    void dismiss (juce::Component& panel);
} // namespace zelko::ChooserLayout
