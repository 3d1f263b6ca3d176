#pragma once

#include "PortLights.h"
#include "ports/PortWorker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The one port chooser, hosted by a modal dialog window: a list of MIDI ports above an OK and a
    Cancel button. The list follows ports that come and go while it is shown (this JUCE has no
    notification for that, so they are read again about once a second, off the message thread, as
    a system's list may take seconds) and keeps the user's choice while that port is still there.
    Each row's light flashes when its unit sends anything. OK ends the dialog with 1 and leaves the
    choice in `deviceName`; Cancel closes it as its close button would. The editor and the wizard
    each set it up their way (below). */
class PortChooser : public juce::Component,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener,
                    private juce::Timer
{
public:
    /** The ports that appeared after an upgrade-mode request (read again with the list), and the
        product whose unit restarted: these come first, one alone chosen and marked as the unit's
        the user picked ("- your K-Dorn"); several are marked new, and the user is asked which,
        with nothing chosen. Then come the ports the offer prefers, the first of them chosen,
        then the rest. */
    struct Offer
    {
        std::function<juce::StringArray()> appeared;
        juce::String productName;
        /** A port to list before the others and to choose (step 1: one that names a product). */
        std::function<bool (const juce::String&)> preferred;
    };

    struct Options
    {
        bool outputs = false;                            // else inputs
        std::function<bool (const juce::String&)> takes; // the ports listed, and what OK needs; null: any
        juce::String okText;
        int cancelPauseMs = 0;                           // a pause before Cancel closes the dialog
        juce::String listTitle, listDescription;
        Offer offer;
    };

    explicit PortChooser (Options options);
    ~PortChooser() override;

    /** The chosen port name, read after the dialog ends. */
    juce::String deviceName;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** Reads the ports again now, on this thread (the chooser's own polling does it off it). */
    void refreshPorts();

    juce::ComboBox& getList() { return list; }
    juce::Button& getOkButton() { return okButton; }
    juce::Button& getCancelButton() { return cancelButton; }

    static constexpr int refreshIntervalMs = 1000;

private:
    struct Listing
    {
        juce::StringArray names, appeared;
    };

    void timerCallback() override;
    static Listing read (const Options& options);
    void show (const Listing& listing, bool first);

    const Options options;
    juce::StringArray ports; // the list's, in its order
    bool userChose = false;
    juce::Label hint;
    PortLights list; // a light per port, flashing as its unit sends
    juce::TextButton cancelButton { TRANS ("Cancel") };
    juce::TextButton okButton;
    MidiPorts::Worker worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortChooser)
};

/** The editor's "Select your device": the output ports whose names look like the maker's
    (DeviceHelpers::validDeviceName); "Connect" ends the dialog only for such a name, Cancel
    closes it at once. */
class DeviceSelectComponent : public PortChooser
{
public:
    DeviceSelectComponent();

    juce::ComboBox& getDeviceBox() { return getList(); }
    juce::Button& getConnectButton() { return getOkButton(); }
};

namespace zelko
{
    /** The wizard's: every MIDI input port, or with an offer the restarted unit's first; "OK"
        ends the dialog whatever is chosen, "Cancel" closes it after a short pause. */
    class DeviceSelectComponent : public PortChooser
    {
    public:
        using Offer = PortChooser::Offer;

        DeviceSelectComponent() : DeviceSelectComponent (Offer {}) {}
        explicit DeviceSelectComponent (Offer offer);
    };
} // namespace zelko
