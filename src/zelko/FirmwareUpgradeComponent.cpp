#include "FirmwareUpgradeComponent.h"

#include "language/Language.h"
#include "dialogs/Prompts.h"


namespace zelko
{
    FirmwareUpgradeComponent::FirmwareUpgradeComponent (int pid, bool server)
        : FirmwareUpgradeComponent (pid, server, WizardTiming {})
    {
    }

    FirmwareUpgradeComponent::FirmwareUpgradeComponent (int pid, bool server, const WizardTiming& t)
        : wizard (pid, server, t, *this)
    {
        juce::TextButton* stepButtons[5] = { &connectButton, &eraseButton, &activateButton, &firmwareButton, &upgradeButton };
        for (int i = 0; i < 5; ++i)
            stepButtons[i]->setButtonText (wizard.getButtonText (i));
        updateNameButton.setButtonText (TRANS ("Update Device Name"));

        auto addLabel = [this] (juce::Label& label, const juce::String& text, juce::Justification where)
        {
            label.setText (text, juce::dontSendNotification);
            label.setJustificationType (where);
            label.setColour (juce::Label::textColourId, juce::Colours::black);
            addAndMakeVisible (label);
        };

        addLabel (statusLabel, wizard.getStatusText(), juce::Justification::centred);

        progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::skyblue);
        addAndMakeVisible (progressBar);

        for (int i = 0; i < 5; ++i)
        {
            const juce::String number (i + 1);
            addLabel (stepHeaders[i], Language::tr ("Step {number}", { { "{number}", number } }), juce::Justification::centred);
            addLabel (stepRowLabels[i], Language::tr ("Step {number}:", { { "{number}", number } }), juce::Justification::topLeft);
            addLabel (stepTexts[i], wizard.getStepText (i), juce::Justification::topLeft);
            stepTexts[i].setMinimumHorizontalScale (1.0f);
        }

        addLabel (noteTitle, TRANS ("Note:"), juce::Justification::topLeft);
        addLabel (noteText,
                  TRANS ("If your connected Zelko product model name does not appear on the pull-down menu, select \"USB Audio Device\" as the MIDI In/Out device"),
                  juce::Justification::topLeft);

        for (auto* b : { &connectButton, &eraseButton, &activateButton, &firmwareButton, &upgradeButton, &updateNameButton })
        {
            b->addListener (this);
            addAndMakeVisible (b);
        }

        tooltipWindow.setMillisecondsBeforeTipAppears (0);

        // For screen readers: what the bar measures and what each step's button does.
        progressBar.setTitle (TRANS ("Upgrade Progress"));
        for (int i = 0; i < 5; ++i)
            stepButtons[i]->setDescription (wizard.getStepText (i));

        // So that the key commands reach the panel even before a button has been clicked.
        setWantsKeyboardFocus (true);

        titlesShown = wizard.getTitleChanges(); // the dialog has its own first title
        wizardChanged();
        setSize (defaultWidth, defaultHeight);
    }

    FirmwareUpgradeComponent::~FirmwareUpgradeComponent() = default;

    void FirmwareUpgradeComponent::wizardChanged()
    {
        // A click made while the buttons are drawn (a listener's) draws again once this is done.
        if (drawing)
        {
            drawAgain = true;
            return;
        }
        const juce::ScopedValueSetter<bool> guard (drawing, true);
        do
        {
            drawAgain = false;
            statusLabel.setText (wizard.getStatusText(), juce::dontSendNotification);
            progress = wizard.getProgress();
            progressBar.setTextToDisplay (wizard.getProgressText());
            if (titlesShown != wizard.getTitleChanges())
            {
                titlesShown = wizard.getTitleChanges();
                setWindowName (wizard.getTitle());
            }
            for (int i = 0; i < 5; ++i)
                getButton (i).setEnabled (wizard.isEnabled (i));
        } while (drawAgain);
    }

    //==============================================================================
    void FirmwareUpgradeComponent::paint (juce::Graphics&) {}

    bool FirmwareUpgradeComponent::keyPressed (const juce::KeyPress& key)
    {
        const int code = key.getKeyCode();

        // The letter with or without Shift: systems report either case.
        if (code == 77 || code == 109) // M
            wizard.toggleServer();
        else if (code == 84 || code == 116) // T
            wizard.toggleTestMode();
        else if (code == juce::KeyPress::F1Key)
            showAboutDlg();

        // Never consumed: Escape has to reach the dialog.
        return juce::Component::keyPressed (key);
    }

    void FirmwareUpgradeComponent::resized()
    {
        const int w = getWidth();

        statusLabel.setBounds (0, 10, w, 20);
        progressBar.setBounds (40, 36, w - 80, 24);

        juce::TextButton* stepButtons[5] = { &connectButton, &eraseButton, &activateButton, &firmwareButton, &upgradeButton };
        const int x0 = w / 2 - 240;

        for (int i = 0; i < 5; ++i)
        {
            const int x = x0 + 96 * i;
            stepHeaders[i].setBounds (x, progressBar.getBottom() + 6, 90, 20);
            stepButtons[i]->setBounds (x, progressBar.getBottom() + 12 + stepHeaders[i].getHeight(), 90, 20);
        }

        std::pair<juce::Label*, juce::Label*> rows[6] = {
            { &stepRowLabels[0], &stepTexts[0] }, { &noteTitle, &noteText },
            { &stepRowLabels[1], &stepTexts[1] }, { &stepRowLabels[2], &stepTexts[2] },
            { &stepRowLabels[3], &stepTexts[3] }, { &stepRowLabels[4], &stepTexts[4] },
        };

        int y = connectButton.getBottom() + 18;
        for (auto& [left, text] : rows)
        {
            left->setBounds (x0, y, 70, 20);
            text->setBounds (w / 2 - 164, y, w - 20 - (x0 + 70), 50);
            y = text->getBottom() + 6;
        }

        updateNameButton.setBounds ((w - 120) / 2, y - 20, 120, 20);
        updateNameButton.setTooltip (TRANS ("Click here to update the displaying name of your device."));
    }

    void FirmwareUpgradeComponent::buttonClicked (juce::Button* b)
    {
        if (b == &updateNameButton)
        {
            showDeviceNameHelp();
            return;
        }
        for (int i = 0; i < 5; ++i)
            if (b == &getButton (i))
                wizard.press (i);
    }

    juce::TextButton& FirmwareUpgradeComponent::getButton (int index)
    {
        juce::TextButton* all[6] = { &connectButton, &eraseButton, &activateButton, &firmwareButton, &upgradeButton, &updateNameButton };
        // Out-of-range indexes are clamped: -1 gives the connect button and 9 the name button.
        return *all[juce::jlimit (0, 5, index)];
    }

    void FirmwareUpgradeComponent::setWindowName (const juce::String& name)
    {
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->setName (name);
        else if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            window->setName (name);
    }

    //==============================================================================
    void FirmwareUpgradeComponent::showAboutDlg() const
    {
        Prompts::get().showMessageModal (juce::MessageBoxIconType::NoIcon,
                                         Language::tr ("\n \nZelko Firmware Upgrader\n\nV{version}  Build {build}",
                                                       { { "{version}", "1.28" }, { "{build}", juce::String ("6a").toUpperCase() } }),
                                         TRANS ("\n\n \nCopyright (c) Zelko Audio. All rights reserved."));
    }

    void FirmwareUpgradeComponent::showDeviceNameHelp()
    {
        // macOS's MIDI set-up utility lists the names the system has cached for each device.
        // Elsewhere there is no such utility, and only the help is shown.
        if ((juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0)
        {
            const bool newLayout = juce::SystemStats::getOperatingSystemType() - juce::SystemStats::MacOSX > 14;
            juce::ChildProcess open;
            open.start (juce::StringArray { "open", newLayout ? "/System/Applications/Utilities/Audio MIDI Setup.app"
                                                              : "/Applications/Utilities/Audio MIDI Setup.app" },
                        0);
            open.waitForProcessToFinish (3000); // `open` returns once the utility is launched
        }

        Prompts::get().showMessageModal (juce::MessageBoxIconType::NoIcon, {},
                                         TRANS ("After \"Audio MIDI Setup\" opened.\n\n1. Check \"Show MIDI Window\" \non \"Window\" pull-down menu, \nat the top task-bar.\n\n2. Turn off your device, drag \nthe sroll-bar to find out your device, \nand select it.\n\n3. Click \"Remove Device\".\n\nThen turn on your device. \nThe displaying name of your device \nwill be updated!"));
    }
} // namespace zelko
