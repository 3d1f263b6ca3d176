#include "FirmwareUpgradeComponent.h"

#include "upgrade/BootLoaderMessages.h"
#include "FirmwareUpgrade.h"
#include "upgrade/BootLoaderHandler.h"
#include "upgrade/UpgradeFlow.h"
#include "upgrade/UpgradeSession.h"
#include "language/Language.h"
#include "dialogs/Prompts.h"
#include "ports/MidiPorts.h"

#include <LumoBuildConfig.h>


namespace zelko
{
    namespace
    {
        juce::String windowTitle() { return TRANS ("Firmware Upgrade"); }
    } // namespace

    FirmwareUpgradeComponent::FirmwareUpgradeComponent (int pid, bool server)
        : FirmwareUpgradeComponent (pid, server, WizardTiming {})
    {
    }

    FirmwareUpgradeComponent::FirmwareUpgradeComponent (int pid, bool server, const WizardTiming& t)
        : timing (t),
          useServer (server),
          useServerAtStart (server),
          productId (pid),
          initialProductId (pid)
    {
        // What the session reports comes from its worker: posted, shown on the message thread.
        UpgradeSession::Callbacks callbacks;
        callbacks.status = [this] (const juce::String& text, MidiInputHandler::Phase phase)
        {
            const bool writing = phase == MidiInputHandler::Phase::writing;
            post ([text, writing] (FirmwareUpgradeComponent& p)
            {
                // The session speaks English; the wizard shows its words in the user's language.
                p.phaseText = Language::message (text);
                p.statusLabel.setText (p.phaseText, juce::dontSendNotification);
                if (writing)
                    p.installStartMs = juce::Time::getMillisecondCounterHiRes();
            });
        };
        callbacks.progress = [this] (double value)
        {
            post ([value] (FirmwareUpgradeComponent& p) { p.progress = value; });
        };
        callbacks.bytesSent = [this] (std::uint64_t sent, std::uint64_t total)
        {
            post ([sent, total] (FirmwareUpgradeComponent& p)
            {
                // The bar's own percentage counts from 80 %: during the write it tells the write's.
                const double seconds = (juce::Time::getMillisecondCounterHiRes() - p.installStartMs) / 1000.0;
                const juce::String percent ((int) (100 * sent / juce::jmax<std::uint64_t> (1, total)));
                auto text = Language::tr ("{percent}%", { { "{percent}", percent } });
                if (const auto left = UpgradeFlow::timeLeft (sent, total, seconds); left.isNotEmpty() && sent < total)
                    text << "  " << Language::message (left);
                p.progressText = text;
                p.progressBar.setTextToDisplay (text);
            });
        };

        session = std::make_unique<UpgradeSession> (callbacks, timing.session);
        if (timing.historyFile != juce::File())
            session->setHistoryFile (timing.historyFile);

        if (server)
            firmwares = juce::ValueTree ("firmwares");

        connectButton.setButtonText (TRANS ("Connect"));
        eraseButton.setButtonText (TRANS ("Erase"));
        activateButton.setButtonText (TRANS ("Activate"));
        firmwareButton.setButtonText (server ? TRANS ("Select Version") : TRANS ("Load File"));
        upgradeButton.setButtonText (TRANS ("Upgrade"));
        updateNameButton.setButtonText (TRANS ("Update Device Name"));

        const juce::String stepText[5] = {
            Language::tr ("Please connect your Zelko device and click \"{button}\" button to create the connection.",
                          { { "{button}", connectButton.getButtonText() } }),
            Language::tr ("Click \"{button}\" button to enter into \"Firmware upgrade mode\".", { { "{button}", eraseButton.getButtonText() } }),
            Language::tr ("Click \"{button}\" button to activate the \"Firmware upgrade mode\".", { { "{button}", activateButton.getButtonText() } }),
            server ? TRANS ("Click \"Select Version\", the process will automatically search for the most up to date firmware for your device at our website.")
                   : Language::tr ("Download the latest firmware on \"{host}\", then click the \"Load File\" button to browse the firmware file.",
                                   { { "{host}", LumoBuild::supportHost } }),
            Language::tr ("Click \"{button}\" to start the file upload process.", { { "{button}", upgradeButton.getButtonText() } }),
        };

        auto addLabel = [this] (juce::Label& label, const juce::String& text, juce::Justification where)
        {
            label.setText (text, juce::dontSendNotification);
            label.setJustificationType (where);
            label.setColour (juce::Label::textColourId, juce::Colours::black);
            addAndMakeVisible (label);
        };

        addLabel (statusLabel, TRANS ("Upgrade Progress"), juce::Justification::centred);

        progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::skyblue);
        addAndMakeVisible (progressBar);

        for (int i = 0; i < 5; ++i)
        {
            const juce::String number (i + 1);
            addLabel (stepHeaders[i], Language::tr ("Step {number}", { { "{number}", number } }), juce::Justification::centred);
            addLabel (stepRowLabels[i], Language::tr ("Step {number}:", { { "{number}", number } }), juce::Justification::topLeft);
            addLabel (stepTexts[i], stepText[i], juce::Justification::topLeft);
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
        juce::TextButton* stepButtons[5] = { &connectButton, &eraseButton, &activateButton, &firmwareButton, &upgradeButton };
        for (int i = 0; i < 5; ++i)
            stepButtons[i]->setDescription (stepText[i]);

        // So that the key commands reach the panel even before a button has been clicked.
        setWantsKeyboardFocus (true);

        updateButtonEnablement();
        setSize (defaultWidth, defaultHeight);
    }

    FirmwareUpgradeComponent::~FirmwareUpgradeComponent()
    {
        // The job ends at its next wait: a download is cancelled, an exchange gives up (the dialog
        // refuses to close during erase and write, so that happens only when the program quits).
        session.reset();

        // Only when the dialog's close-down did not run (the program quits with the wizard open).
        if (! closedDown)
            resetBootLoaders();
    }

    void FirmwareUpgradeComponent::resetBootLoaders()
    {
        resetAllBootLoaders();
        juce::Thread::sleep (50);
    }

    FirmwareUpgradeComponent::MidiInputHandler* FirmwareUpgradeComponent::getMidiHandler() const
    {
        return session != nullptr ? session->getHandler() : nullptr;
    }

    bool FirmwareUpgradeComponent::refuseToClose (std::function<void()> closeLater)
    {
        if (session->tryCancel())
        {
            closing = true;
            return false;
        }

        closeWhenEnded = std::move (closeLater);
        statusLabel.setText (Language::tr ("{status}  The wizard closes once the upgrade has ended.", { { "{status}", phaseText } }),
                             juce::dontSendNotification);
        return true;
    }

    void FirmwareUpgradeComponent::closeDown (std::function<void()> then)
    {
        if (closedDown)
            return;
        closedDown = true;
        // After whatever the worker still finishes (a cancelled job ends at its next wait).
        session->run ([this, then = std::move (then)]
        {
            resetBootLoaders();
            juce::MessageManager::callAsync ([panel = self, then]
            {
                if (panel != nullptr)
                    then();
            });
        });
    }

    void FirmwareUpgradeComponent::post (std::function<void (FirmwareUpgradeComponent&)> then)
    {
        juce::MessageManager::callAsync ([panel = self, then = std::move (then)]
        {
            if (auto* p = panel.getComponent(); p != nullptr && ! p->closing)
                then (*p);
        });
    }

    void FirmwareUpgradeComponent::makeHandlerIfNeeded()
    {
        session->handler (productId);
    }

    //==============================================================================
    void FirmwareUpgradeComponent::paint (juce::Graphics&) {}

    bool FirmwareUpgradeComponent::keyPressed (const juce::KeyPress& key)
    {
        const int code = key.getKeyCode();

        // The letter with or without Shift: systems report either case.
        if (code == 77 || code == 109) // M
        {
            useServer = ! useServer;
            setWindowName (windowTitle() + (bTest ? "." : "") + (useServer ? "" : " [M]"));
        }
        else if (code == 84 || code == 116) // T
        {
            bTest = ! bTest;
            setWindowName (windowTitle() + (bTest ? "." : ""));
        }
        else if (code == juce::KeyPress::F1Key)
        {
            showAboutDlg();
        }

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
        // A step's buttons act only once the step before, continuations and all, has ended.
        if (busy && b != &updateNameButton)
            return;

        if (b == &connectButton)
            doStep1();
        else if (b == &eraseButton)
            doStep2();
        else if (b == &activateButton)
            doStep3();
        else if (b == &firmwareButton)
            doStep4();
        else if (b == &upgradeButton)
            doStep5();
        else if (b == &updateNameButton)
            showDeviceNameHelp();
    }

    juce::TextButton& FirmwareUpgradeComponent::getButton (int index)
    {
        juce::TextButton* all[6] = { &connectButton, &eraseButton, &activateButton, &firmwareButton, &upgradeButton, &updateNameButton };
        return *all[juce::jlimit (0, 5, index)];
    }

    //==============================================================================
    void FirmwareUpgradeComponent::updateProgress (int step)
    {
        if (step < 0)
        {
            stepIndex = -1;
            progress = 0;
        }
        else
        {
            const juce::ScopedLock lock (progressLock);
            progress = (step + 1) / 5.0;
            stepIndex = step;
        }
        updateButtonEnablement();
    }

    void FirmwareUpgradeComponent::updateButtonEnablement()
    {
        const int n = stepIndex < 0 ? 1 : stepIndex <= 4 ? stepIndex + 2 : 0;
        juce::TextButton* stepButtons[5] = { &connectButton, &eraseButton, &activateButton, &firmwareButton, &upgradeButton };
        for (int i = 0; i < 5; ++i)
            stepButtons[i]->setEnabled (i < n);
    }

    void FirmwareUpgradeComponent::protectUI (bool protect)
    {
        for (auto* b : { &connectButton, &eraseButton, &activateButton, &firmwareButton, &upgradeButton })
            b->setEnabled (! protect);
    }

    void FirmwareUpgradeComponent::SetTitle (juce::String text)
    {
        setWindowName (text.isEmpty() ? windowTitle() : windowTitle() + ": " + Language::message (text));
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
