#pragma once

#include "widgets/Keyboard.h"
#include "upgrade/UpgradeSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zelko
{
    /** How long the wizard waits. The defaults are the real ones; tests shorten them. */
    struct WizardTiming
    {
        double sleepScale = 1.0;        // the panel's own pauses (1 s per port poll, 500 ms before step 3's chooser, ...)
        UpgradeSession::Timing session; // the upgrade's own waits, the exchange's among them
        juce::File historyFile;         // the upgrade history; the user's when empty
    };

    /** The firmware upgrade wizard: five steps, one button each, from finding the device to
        writing the new image. Shown in a modal dialog by FirmwareUpgrade::runWizardDialogModal. */
    class FirmwareUpgradeComponent : public juce::Component,
                                     public juce::Button::Listener
    {
    public:
        /** The boot-loader exchange lives in the upgrade session; this is the panel's handle on it. */
        using MidiInputHandler = BootLoaderHandler;

        FirmwareUpgradeComponent (int productId, bool useServer);
        FirmwareUpgradeComponent (int productId, bool useServer, const WizardTiming& timing);

        /** Resets every device left in its boot loader. */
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

        void updateProgress (int step);
        void updateButtonEnablement();
        void protectUI (bool protect);

        /** "Firmware Upgrade", followed by ": " and the text when there is one. */
        void SetTitle (juce::String text);

        static bool isValidFmwName (juce::String name, unsigned int productId);

        void doStep1();
        void doStep2();
        void doStep3();
        void doStep4();
        void doStep5();

        void showAboutDlg() const;

        /** Whether a step or any of its continuations is still pending: the step buttons do
            nothing meanwhile. */
        bool isBusy() const { return busy; }

        /** Asked by the dialog before it closes, and decided in one step with the exchange's
            phase: while the boot loader is being erased or written the close is refused (true),
            the status line says why and `closeLater` runs once the exchange has ended. Otherwise
            the running work is cancelled (false) and no erase or block packet leaves after. */
        bool refuseToClose (std::function<void()> closeLater = {});

        /** The close-down off the message thread: resets every device left in its boot loader,
            then runs `then` on the message thread. Runs once; the destructor runs it when nothing did. */
        void closeDown (std::function<void()> then);

        // What the steps have reached, for the dialog's owner and for tests.
        int getStepIndex() const { return stepIndex; }
        double getProgress() const { return progress; }
        bool isUsingServer() const { return useServer; }
        int getProductId() const { return productId; }
        const juce::String& getSelectedDeviceName() const { return selectedDeviceName; }
        const juce::String& getBootLoaderPortName() const { return bootLoaderPortName; }
        const juce::File& getFirmwareFile() const { return firmwareFile; }
        juce::String getStatusText() const { return statusLabel.getText(); }
        /** What the bar says instead of its percentage (during the write), or empty. */
        const juce::String& getProgressText() const { return progressText; }
        MidiInputHandler* getMidiHandler() const;

        /** The step buttons in step order (0 to 4), then "Update Device Name" (5). */
        juce::TextButton& getButton (int index);

        static constexpr int defaultWidth = 514;
        static constexpr int defaultHeight = 491;

    private:
        void makeHandlerIfNeeded();
        void setWindowName (const juce::String& name);
        /** Runs `then` on the message thread after `ms` (scaled), unless the panel is gone first. */
        void after (int ms, std::function<void (FirmwareUpgradeComponent&)> then);
        void post (std::function<void (FirmwareUpgradeComponent&)> then);
        void waitForInputPort (int attempt);
        void chooseDevice();
        void chooseBootLoader();
        std::function<void (juce::Result, juce::String)> bootLoaderOpened();
        void showFirmwares (juce::Result fetched, juce::ValueTree list);
        void finishUpgrade (juce::Result result, juce::String returnText);
        void endUpgrade (juce::String returnText);
        void endStep();
        int runChooser (juce::Component& chooser, const juce::String& title);
        void showBox (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text);
        void loadFirmware (const juce::File& file);
        void chooseLocalFile();
        void downloadFirmware (const juce::URL& url, const juce::String& sha256);
        /** Step 1 on a boot loader's port: the unit may be stuck there, and is upgraded where it is. */
        void offerToUpgradeStuckUnit();
        void stuckUnitOpened (juce::Result opened, const juce::String& port, int pid);
        void showDeviceNameHelp();
        static void resetBootLoaders();

        const WizardTiming timing;

        bool useServer;
        const bool useServerAtStart;
        int productId;
        const int initialProductId;

        juce::CriticalSection progressLock;
        int stepIndex = -1;
        double progress = 0;

        juce::Label statusLabel;
        juce::ProgressBar progressBar { progress };
        juce::Label stepHeaders[5], stepRowLabels[5], stepTexts[5];
        juce::Label noteTitle, noteText;

        juce::TextButton connectButton, eraseButton, activateButton, firmwareButton, upgradeButton;
        juce::TextButton updateNameButton;

        juce::String selectedDeviceName;
        juce::String bootLoaderPortName;
        juce::File firmwareFile;
        juce::ValueTree firmwares;
        UpgradeSession::BootLoaderChoice bootLoaderChoice; // from step 2's request
        bool awaitingBootLoader = false;                   // step 3 waits for its port to open

        juce::TooltipWindow tooltipWindow { nullptr, 700 };
        Keyboard::FocusMark focusMark { *this };

        bool busy = false;
        juce::String phaseText;        // the handler's last status text
        juce::String progressText;
        double installStartMs = 0;
        std::function<void()> closeWhenEnded; // a refused close, carried out once the exchange ends
        bool closedDown = false;
        bool closing = false; // a close was accepted: what the cancelled work still posts is dropped
        const juce::Component::SafePointer<FirmwareUpgradeComponent> self { this };
        std::unique_ptr<UpgradeSession> session; // last: stopped in the destructor before anything it uses

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpgradeComponent)
    };
} // namespace zelko
