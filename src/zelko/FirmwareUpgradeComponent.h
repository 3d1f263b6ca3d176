#pragma once

#include "widgets/Keyboard.h"
#include "upgrade/UpgradeWizard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelko
{
    /** The firmware upgrade wizard's panel: it shows the wizard's state (UpgradeWizard), passes
        on the clicks and keys, and asks the wizard's questions in its dialogs. Shown in a modal
        dialog by FirmwareUpgrade::runWizardDialogModal. */
    class FirmwareUpgradeComponent : public juce::Component,
                                     public juce::Button::Listener,
                                     private UpgradeWizard::Front
    {
    public:
        /** The boot-loader exchange lives in the upgrade session; this is the panel's handle on it. */
        using MidiInputHandler = BootLoaderHandler;

        FirmwareUpgradeComponent (int productId, bool useServer);
        FirmwareUpgradeComponent (int productId, bool useServer, const WizardTiming& timing);

        /** Resets every device left in its boot loader (the wizard does). */
        ~FirmwareUpgradeComponent() override;

        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress& key) override;
        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
        {
            return std::make_unique<Keyboard::ControlsTraverser> (*this);
        }
        const Keyboard::FocusMark& getFocusMark() const { return focusMark; }
        void resized() override;

        void buttonClicked (juce::Button*) override;

        void updateProgress (int step) { wizard.updateProgress (step); }
        void updateButtonEnablement() { wizard.updateButtonEnablement(); }
        void protectUI (bool protect) { wizard.protectUI (protect); }

        /** "Firmware Upgrade", followed by ": " and the text when there is one. */
        void SetTitle (juce::String text) { wizard.SetTitle (text); }

        static bool isValidFmwName (juce::String name, unsigned int productId);

        void doStep1() { wizard.doStep1(); }
        void doStep2() { wizard.doStep2(); }
        void doStep3() { wizard.doStep3(); }
        void doStep4() { wizard.doStep4(); }
        void doStep5() { wizard.doStep5(); }

        void showAboutDlg() const;

        /** Whether a step or any of its continuations is still pending: the step buttons do
            nothing meanwhile. */
        bool isBusy() const { return wizard.isBusy(); }

        /** See UpgradeWizard::refuseToClose and closeDown. */
        bool refuseToClose (std::function<void()> closeLater = {}) { return wizard.refuseToClose (std::move (closeLater)); }
        void closeDown (std::function<void()> then) { wizard.closeDown (std::move (then)); }

        // What the steps have reached, for the dialog's owner and for tests.
        int getStepIndex() const { return wizard.getStepIndex(); }
        double getProgress() const { return wizard.getProgress(); }
        bool isUsingServer() const { return wizard.isUsingServer(); }
        int getProductId() const { return wizard.getProductId(); }
        const juce::String& getSelectedDeviceName() const { return wizard.getSelectedDeviceName(); }
        const juce::String& getBootLoaderPortName() const { return wizard.getBootLoaderPortName(); }
        const juce::File& getFirmwareFile() const { return wizard.getFirmwareFile(); }
        juce::String getStatusText() const { return statusLabel.getText(); }
        /** What the bar says instead of its percentage (during the write), or empty. */
        const juce::String& getProgressText() const { return wizard.getProgressText(); }
        MidiInputHandler* getMidiHandler() const { return wizard.getHandler(); }

        /** The step buttons in step order (0 to 4), then "Update Device Name" (5). */
        juce::TextButton& getButton (int index);

        static constexpr int defaultWidth = 514;
        static constexpr int defaultHeight = 491;

    private:
        // The wizard's questions, in the panel's dialogs.
        std::optional<juce::String> choosePort (const UpgradeWizard::PortOffer& offer) override;
        std::optional<int> chooseProduct (int preselected) override;
        std::optional<UpgradeWizard::FirmwareChoice> chooseFirmware (const juce::ValueTree& firmwares) override;
        std::optional<juce::File> chooseFirmwareFile (const juce::File& previous) override;
        void showBox (UpgradeWizard::Box kind, const juce::String& title, const juce::String& text) override;
        bool askOkCancel (const juce::String& title, const juce::String& text) override;
        void wizardChanged() override;

        void setWindowName (const juce::String& name);
        int runChooser (juce::Component& chooser, const juce::String& title);
        void showDeviceNameHelp();

        double progress = 0; // the bar's, the wizard's as last drawn

        juce::Label statusLabel;
        juce::ProgressBar progressBar { progress };
        juce::Label stepHeaders[5], stepRowLabels[5], stepTexts[5];
        juce::Label noteTitle, noteText;

        juce::TextButton connectButton, eraseButton, activateButton, firmwareButton, upgradeButton;
        juce::TextButton updateNameButton;

        juce::TooltipWindow tooltipWindow { nullptr, 700 };
        Keyboard::FocusMark focusMark { *this };

        int titlesShown = 0;
        bool drawing = false, drawAgain = false;
        UpgradeWizard wizard; // last: its session stops before the widgets go

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpgradeComponent)
    };
} // namespace zelko
