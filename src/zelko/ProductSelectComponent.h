#pragma once

#include "widgets/Keyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelko
{
    /** Asks which of the maker's products a unit is, from the product table (for a unit whose
        boot loader's port is all it shows). Hosted by a modal dialog window: "OK" ends it with 1,
        "Cancel" closes it. */
    class ProductSelectComponent : public juce::Component,
                                   public juce::Button::Listener,
                                   public juce::ComboBox::Listener
    {
    public:
        /** Starts at `productId` when the table has it, else at its first product. */
        explicit ProductSelectComponent (int productId);
        ~ProductSelectComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;
        void comboBoxChanged (juce::ComboBox*) override;

        /** The chosen product's number. */
        int getProductId() const { return list.getSelectedId(); }
        /** Chooses a product as the user would; false when the table has none of that number. */
        bool select (int productId);

    private:
        Keyboard::Selector list;
        juce::TextButton cancelButton { TRANS ("Cancel") };
        juce::TextButton okButton { TRANS ("OK") };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductSelectComponent)
    };
} // namespace zelko
