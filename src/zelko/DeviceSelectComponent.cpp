#include "DeviceSelectComponent.h"

#include "common/PortList.h"

#include "ChooserLayout.h"
#include "DeviceHelpers.h"

namespace zelko
{
    DeviceSelectComponent::DeviceSelectComponent()
    {
        list.addItemList (DeviceHelpers::getDeviceNames (false), 1);
        list.setSelectedItemIndex (0, juce::dontSendNotification);
        deviceName = list.getText();
        list.refreshLights();
        ChooserLayout::build (*this, list, okButton, cancelButton);
        startTimer (1000);
    }

    void DeviceSelectComponent::refreshPorts()
    {
        if (PortList::refresh (list, DeviceHelpers::getDeviceNames (false)))
            deviceName = list.getText();
        list.refreshLights();
    }

    DeviceSelectComponent::~DeviceSelectComponent() = default;

    void DeviceSelectComponent::paint (juce::Graphics&) {}

    void DeviceSelectComponent::resized()
    {
        ChooserLayout::place (*this, list, okButton, cancelButton);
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
                if (self != nullptr)
                    ChooserLayout::dismiss (*self);
            });
        }
    }

    void DeviceSelectComponent::comboBoxChanged (juce::ComboBox*)
    {
        deviceName = list.getText();
    }
} // namespace zelko
