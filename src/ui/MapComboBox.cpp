/*
 * Looks up the integer that belongs to a drop-down's selected item, and describes a drop-down to
 * screen readers. The integers lie in an array parallel to the items, so both must be filled in
 * the same order. The accessibility handler holds a reference to the box and asks it for text,
 * tooltip and popup state at each query, so it keeps no copy that could go stale.
 */
#include "MapComboBox.h"

MapComboBox::MapComboBox() : Keyboard::Selector (juce::String()) {}

int MapComboBox::getMappedValue() const
{
    const auto index = getSelectedItemIndex();
    // Unsigned, so that "no selection" (-1) falls outside as well.
    if ((unsigned int) index < (unsigned int) values.size())
        return values[index];
    // An item may itself carry 0, so this result alone does not tell a caller that nothing is
    // selected.
    return 0;
}

namespace
{
    class ShownText final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ShownText (juce::ComboBox& b) : box (b) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return box.getText(); }
        void setValueAsString (const juce::String&) override {}

    private:
        juce::ComboBox& box;
    };

    class SelectorHandler final : public juce::AccessibilityHandler
    {
    public:
        explicit SelectorHandler (juce::ComboBox& b)
            : juce::AccessibilityHandler (b, juce::AccessibilityRole::comboBox,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&b] { b.showPopup(); })
                                              .addAction (juce::AccessibilityActionType::showMenu, [&b] { b.showPopup(); }),
                                          { std::make_unique<ShownText> (b) }),
              box (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // Marks the box as something that can open, then reports which of the two states it is
            // in now.
            auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
            return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
        }

        juce::String getHelp() const override { return box.getTooltip(); }

    private:
        juce::ComboBox& box;
    };
} // namespace

std::unique_ptr<juce::AccessibilityHandler> makeSelectorAccessibilityHandler (juce::ComboBox& box)
{
    return std::make_unique<SelectorHandler> (box);
}
