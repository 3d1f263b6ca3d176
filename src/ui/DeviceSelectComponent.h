#pragma once

#include "widgets/PortLights.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of the "Select your device" dialog: the MIDI output ports whose names look like
    the maker's. The list follows ports that come and go while the dialog is open (this JUCE has
    no notification for that, so it is read again about once a second) and keeps the user's
    choice while that port is still there. Each row's light flashes when its unit sends anything. Connect ends the dialog with 1 for an acceptable
    name; Cancel closes it with 0. */
class DeviceSelectComponent : public juce::Component, public juce::Button::Listener, public juce::ComboBox::Listener,
                              private juce::Timer
{
public:
    DeviceSelectComponent();
    ~DeviceSelectComponent() override;

    /** The chosen port name, read by the panel after the dialog ends. */
    juce::String deviceName;

    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void resized() override;

    juce::ComboBox& getDeviceBox() { return deviceBox; }
    juce::Button& getConnectButton() { return connectBtn; }
    juce::Button& getCancelButton() { return cancelBtn; }

    /** Reads the port list again; the timer calls it while the chooser is shown. */
    void refreshPorts();

    static constexpr int refreshIntervalMs = 1000;

private:
    void timerCallback() override { refreshPorts(); }
    static juce::StringArray acceptableNames();

    PortLights deviceBox; // a light per port, flashing as its unit sends
    juce::TextButton cancelBtn, connectBtn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSelectComponent)
};
