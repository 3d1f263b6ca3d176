/*
 * Lets the user pick a MIDI output port from those whose names DeviceHelpers accepts. The
 * constructor fills the list and starts a timer, and each tick brings the list and its lights up
 * to date through refreshPorts. deviceName follows the selector, so it can be read once the dialog
 * has ended. The buttons look for an enclosing juce::DialogWindow and have no effect without one.
 */
#include "DeviceSelectComponent.h"

#include "common/PortList.h"

#include "app/DeviceHelpers.h"
#include "ports/MidiPorts.h"

DeviceSelectComponent::DeviceSelectComponent() : juce::Component ("DeviceSelectComponent")
{
    addAndMakeVisible (connectBtn);
    connectBtn.setButtonText (TRANS ("Connect"));
    addAndMakeVisible (cancelBtn);
    cancelBtn.setButtonText (TRANS ("Cancel"));
    addAndMakeVisible (deviceBox);

    deviceBox.addItemList (acceptableNames(), 1);
    deviceBox.setSelectedItemIndex (0, juce::dontSendNotification);
    // The silent selection above does not reach comboBoxChanged, so the name is copied here.
    deviceName = deviceBox.getText();
    deviceBox.refreshLights();

    connectBtn.addListener (this);
    cancelBtn.addListener (this);
    deviceBox.addListener (this);
    deviceBox.setTitle (TRANS ("MIDI output port"));
    deviceBox.setDescription (TRANS ("The port of the K-Dorn; the list follows ports as they come and go"));
    setSize (300, 200);
    startTimer (refreshIntervalMs);
}

juce::StringArray DeviceSelectComponent::acceptableNames()
{
    auto names = MidiPorts::service().getOutputNames();
    // Ports that share a name appear once; the comparison is case-sensitive. Names made only of
    // spaces are dropped as well.
    names.removeDuplicates (false);
    names.removeEmptyStrings (true);

    juce::StringArray acceptable;
    for (const auto& name : names)
        if (DeviceHelpers::validDeviceName (name))
            acceptable.add (name);
    return acceptable;
}

void DeviceSelectComponent::refreshPorts()
{
    if (PortList::refresh (deviceBox, acceptableNames()))
        deviceName = deviceBox.getText();
    deviceBox.refreshLights();
}

DeviceSelectComponent::~DeviceSelectComponent()
{
    connectBtn.removeListener (this);
    cancelBtn.removeListener (this);
    deviceBox.removeListener (this);
}

void DeviceSelectComponent::buttonClicked (juce::Button* b)
{
    auto* dialog = findParentComponentOfClass<juce::DialogWindow>();

    if (b == &cancelBtn)
    {
        if (dialog != nullptr)
            dialog->closeButtonPressed();
    }
    else if (b == &connectBtn)
    {
        // The name is checked again at the click; if it is not accepted, the dialog stays open.
        if (DeviceHelpers::validDeviceName (deviceBox.getText()) && dialog != nullptr)
            dialog->exitModalState (1);
    }
}

void DeviceSelectComponent::comboBoxChanged (juce::ComboBox*)
{
    deviceName = deviceBox.getText();
}

void DeviceSelectComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    deviceBox.setBounds (8, h / 2 - 24, w - 16, 24);

    // The buttons are laid out from the right edge. At 300 by 200, Cancel starts at x = 190 and
    // Connect at x = 90, both at y = 160 and 100 wide; a narrower window shrinks them.
    const int cw = juce::jmin (w, 100);
    const int bh = juce::jmin (h, 30);
    cancelBtn.setBounds (w - 10 - cw, h - 10 - bh, cw, bh);

    const int kw = juce::jmin (w - cw, 100);
    connectBtn.setBounds (w - cw - 10 - kw, h - 10 - bh, kw, bh);
}
