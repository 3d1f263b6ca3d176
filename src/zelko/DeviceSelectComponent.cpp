#include "DeviceSelectComponent.h"

#include "ChooserLayout.h"
#include "DeviceHelpers.h"
#include "language/Language.h"

namespace zelko
{
    DeviceSelectComponent::DeviceSelectComponent() : DeviceSelectComponent (Offer {}) {}

    DeviceSelectComponent::DeviceSelectComponent (Offer o) : offer (std::move (o))
    {
        hint.setJustificationType (juce::Justification::centredLeft);
        hint.setColour (juce::Label::textColourId, juce::Colours::black);
        addChildComponent (hint);
        fill (true);
        list.refreshLights (ports);
        ChooserLayout::build (*this, list, okButton, cancelButton);
        startTimer (1000);
    }

    void DeviceSelectComponent::refreshPorts()
    {
        fill (false);
        list.refreshLights (ports); // an input refused before may open now
    }

    void DeviceSelectComponent::fill (bool first)
    {
        // An open drop-down would show items that no longer exist: refreshed once it closes.
        if (! first && list.isPopupActive())
            return;

        const auto names = DeviceHelpers::getDeviceNames (false);
        juce::StringArray appeared;
        if (offer.appeared)
            for (const auto& p : offer.appeared())
                if (names.contains (p))
                    appeared.add (p);

        auto ordered = appeared;
        juce::StringArray texts;
        if (offer.preferred)
            for (const auto& n : names)
                if (offer.preferred (n))
                    ordered.addIfNotAlreadyThere (n);
        for (const auto& n : names)
            ordered.addIfNotAlreadyThere (n);
        for (const auto& p : ordered)
            texts.add (! appeared.contains (p) ? p
                       : appeared.size() == 1 ? Language::tr ("{port} - your {product}", { { "{port}", p }, { "{product}", offer.productName } })
                                              : Language::tr ("{port} - new", { { "{port}", p } }));

        juce::StringArray shown;
        for (int i = 0; i < list.getNumItems(); ++i)
            shown.add (list.getItemText (i));
        if (! first && texts == shown && ordered == ports)
            return;

        const auto chosen = deviceName;
        ports = ordered;
        list.clear (juce::dontSendNotification);
        list.addItemList (texts, 1);

        // The one unit that restarted is the user's, unless they chose another; of several, they choose.
        int index = juce::jmax (0, ports.indexOf (chosen));
        if (! userChose && appeared.size() == 1)
            index = 0;
        else if (! userChose && appeared.size() > 1)
            index = -1;
        list.setSelectedItemIndex (index, juce::dontSendNotification);
        deviceName = ports[index];

        hint.setText (appeared.size() > 1 ? Language::tr ("Several boot loaders appeared after the request. Which one is your {product}?",
                                                          { { "{product}", offer.productName } })
                                          : juce::String(),
                      juce::dontSendNotification);
        hint.setVisible (appeared.size() > 1);
    }

    DeviceSelectComponent::~DeviceSelectComponent() = default;

    void DeviceSelectComponent::paint (juce::Graphics&) {}

    void DeviceSelectComponent::resized()
    {
        ChooserLayout::place (*this, list, okButton, cancelButton);
        // Needs the list's place first: in a panel 200 high the list starts at 76, which leaves
        // the hint 60.
        hint.setBounds (8, 8, getWidth() - 16, juce::jmax (0, list.getY() - 16));
    }

    void DeviceSelectComponent::buttonClicked (juce::Button* button)
    {
        if (button == &okButton)
        {
            ChooserLayout::confirm (*this);
        }
        else if (button == &cancelButton)
        {
            // The pause before closing is a timed continuation: the window stays alive meanwhile.
            cancelButton.setEnabled (false);
            juce::Timer::callAfterDelay (300, [self = juce::Component::SafePointer<DeviceSelectComponent> (this)]
            {
                // The panel may have been destroyed during the 300 ms.
                if (self != nullptr)
                    ChooserLayout::dismiss (*self);
            });
        }
    }

    void DeviceSelectComponent::comboBoxChanged (juce::ComboBox*)
    {
        userChose = true;
        deviceName = ports[list.getSelectedItemIndex()];
    }
} // namespace zelko
