#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zelko
{
    /** How long the wizard waits. The defaults are the real ones; tests shorten them. */
    struct WizardTiming
    {
        double sleepScale = 1.0;  // the steps' pauses (1 s per port poll, 1350 ms after the request, ...)
        int handlerSliceMs = 33;  // the boot-loader handler's wait slice; its budget stays 180 slices
        int downloadConnectionTimeoutMs = 10000;
        int downloadDeadlineMs = 120000;
    };

    /** The firmware upgrade wizard: five steps, one button each, from finding the device to
        writing the new image. Shown in a modal dialog by FirmwareUpgrade::runWizardDialogModal. */
    class FirmwareUpgradeComponent : public juce::Component,
                                     public juce::Button::Listener
    {
    public:
        class MidiInputHandler;

        FirmwareUpgradeComponent (int productId, bool useServer);
        FirmwareUpgradeComponent (int productId, bool useServer, const WizardTiming& timing);

        /** Resets every device left in its boot loader. */
        ~FirmwareUpgradeComponent() override;

        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress& key) override;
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

        /** Whether a step's work (the upgrade-mode request, a download, the upgrade) is still
            running off the message thread or finishing on it. */
        bool isBusy() const { return busy; }

        /** While the boot loader is being erased or written the wizard must stay open: true
            then, and the status line says why. The dialog asks this before it closes. */
        bool refuseToClose();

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
        MidiInputHandler* getMidiHandler() const { return midiHandler.get(); }

        /** The step buttons in step order (0 to 4), then "Update Device Name" (5). */
        juce::TextButton& getButton (int index);

        static constexpr int defaultWidth = 514;
        static constexpr int defaultHeight = 491;

    private:
        struct HandlerOwner;
        class Worker;

        void makeHandlerIfNeeded();
        void setWindowName (const juce::String& name);
        void pauseFor (int ms);
        /** Runs `then` on the message thread after `ms` (scaled), unless the panel is gone first. */
        void after (int ms, std::function<void (FirmwareUpgradeComponent&)> then);
        /** Runs `job` on the worker thread; the job posts what the panel shows. */
        void runOnWorker (std::function<void()> job);
        void post (std::function<void (FirmwareUpgradeComponent&)> then);
        /** For the worker's job: false when the panel is going and the job should end. */
        bool workerSleep (int ms);
        bool isWorkerCancelled() const;
        void finishUpgrade (juce::Result result);
        void endUpgrade();
        int runChooser (juce::Component& chooser, const juce::String& title);
        void showBox (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text);
        void loadFirmware (const juce::File& file);
        void chooseLocalFile();
        void downloadFirmware (const juce::URL& url, const juce::String& sha256);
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

        std::unique_ptr<HandlerOwner> handlerOwner;
        std::unique_ptr<MidiInputHandler> midiHandler;

        juce::TooltipWindow tooltipWindow { nullptr, 700 };

        bool busy = false;
        bool downloading = false;      // step 4 stays guarded until its download has ended
        juce::String phaseText;        // the handler's last status text
        juce::String progressText;
        double installStartMs = 0;
        const juce::Component::SafePointer<FirmwareUpgradeComponent> self { this };
        std::unique_ptr<Worker> worker; // last: stopped in the destructor before anything it uses

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpgradeComponent)
    };
} // namespace zelko
