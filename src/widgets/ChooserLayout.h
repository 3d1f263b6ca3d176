#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The shape the port, firmware and product choosers share: a list above two buttons. */
namespace ChooserLayout
{
    constexpr int width = 300;
    constexpr int height = 200;

    /** Adds the list and the two buttons to the panel, with the panel listening to all three,
        and gives the panel its size. */
    template <typename Panel>
    void build (Panel& panel, juce::ComboBox& list, juce::Button& ok, juce::Button& cancel)
    {
        panel.setName ("DeviceSelectComponent");
        list.addListener (&panel);
        panel.addAndMakeVisible (list);

        for (auto* b : { &cancel, &ok })
        {
            b->addListener (&panel);
            panel.addAndMakeVisible (b);
        }

        panel.setSize (width, height);
    }

    /** A list across the middle and two touching buttons at the bottom right, "Cancel" outermost. */
    void place (juce::Component& panel, juce::ComboBox& list, juce::Button& ok, juce::Button& cancel);

    /** The modal result "OK" gives the enclosing dialog. */
    void confirm (juce::Component& panel);

    /** Closes the enclosing dialog as its title-bar close button would. */
    void dismiss (juce::Component& panel);
} // namespace ChooserLayout
