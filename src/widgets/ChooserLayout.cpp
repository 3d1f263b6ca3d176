#include "ChooserLayout.h"

namespace ChooserLayout
{
    void place (juce::Component& panel, juce::ComboBox& list, juce::Button& ok, juce::Button& cancel)
    {
        const int w = panel.getWidth();
        const int h = panel.getHeight();

        list.setBounds (8, h / 2 - 24, w - 16, 24);

        const int wc = juce::jmin (w, 100);
        const int bh = juce::jmin (h, 30);
        const int wo = juce::jmin (w - wc, 100);

        cancel.setBounds (w - 10 - wc, h - 10 - bh, wc, bh);
        ok.setBounds (w - wc - 10 - wo, h - 10 - bh, wo, bh);
    }

    void confirm (juce::Component& panel)
    {
        if (auto* dialog = panel.findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState (1);
    }

    void dismiss (juce::Component& panel)
    {
        if (auto* dialog = panel.findParentComponentOfClass<juce::DialogWindow>())
            dialog->closeButtonPressed();
    }
} // namespace ChooserLayout
