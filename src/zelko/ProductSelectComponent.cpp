#include "ProductSelectComponent.h"

#include "widgets/ChooserLayout.h"
#include "upgrade/Product.h"

namespace zelko
{
    ProductSelectComponent::ProductSelectComponent (int productId)
    {
        // Product names are the same in every language; the numbers are the items' ids.
        for (const auto& info : Product::getTable())
            if (info.name != nullptr)
                list.addItem (info.name, info.pid);

        if (! select (productId))
            list.setSelectedItemIndex (0, juce::dontSendNotification);
        ChooserLayout::build (*this, list, okButton, cancelButton);
    }

    ProductSelectComponent::~ProductSelectComponent() = default;

    bool ProductSelectComponent::select (int productId)
    {
        // Looked up first so that an unknown number leaves the present choice alone; the
        // constructor relies on this false to fall back to the first item.
        if (list.indexOfItemId (productId) < 0)
            return false;
        list.setSelectedId (productId, juce::dontSendNotification);
        return true;
    }

    void ProductSelectComponent::paint (juce::Graphics&) {}

    void ProductSelectComponent::resized()
    {
        ChooserLayout::place (*this, list, okButton, cancelButton);
    }

    void ProductSelectComponent::buttonClicked (juce::Button* button)
    {
        if (button == &okButton)
            ChooserLayout::confirm (*this);
        else if (button == &cancelButton)
            ChooserLayout::dismiss (*this);
    }

    void ProductSelectComponent::comboBoxChanged (juce::ComboBox*) {}
} // namespace zelko
