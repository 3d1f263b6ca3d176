#pragma once

#include "UpgradeSession.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace zelko
{
    /** Test mode: step 1 goes on with the starting product when the port names none, and step 3
        accepts any port. Off at every opening of the wizard; the T key toggles it. */
    extern bool bTest;

    /** How long the wizard waits. The defaults are the real ones; tests shorten them. */
    struct WizardTiming
    {
        double sleepScale = 1.0;        // the wizard's own pauses (1 s per port poll, 500 ms before step 3's chooser, ...)
        UpgradeSession::Timing session; // the upgrade's own waits, the exchange's among them
        juce::File historyFile;         // the upgrade history; the user's when empty
    };

    /** The firmware upgrade wizard without its window: five steps, one button each, from finding
        the device to writing the new image. It keeps what the steps have reached, which buttons
        act and what the texts say, and moves on the user's presses and answers and on what the
        upgrade session reports. What it asks the user goes through its Front (the panel's
        dialogs, or a test's script); its pauses and the session's reports run on its Clock (the
        message thread, or a test's simulated one). */
    class UpgradeWizard
    {
    public:
        enum class Box
        {
            plain,
            info,
            warning
        };

        /** The port chooser's rows: the ports that appeared after the upgrade-mode request come
            first (one alone chosen and named the user's product, several marked new with
            nothing chosen), then those `preferred` takes (the first of them chosen), then the rest. */
        struct PortOffer
        {
            std::function<juce::StringArray()> appeared;
            juce::String productName;
            std::function<bool (const juce::String&)> preferred;
        };

        struct FirmwareChoice
        {
            juce::URL url;
            juce::String sha256;
        };

        /** What the wizard asks and shows; each question returns once the user has answered. */
        class Front
        {
        public:
            virtual ~Front() = default;
            /** "Choose Your Zelko Device": the port, or nothing when cancelled. */
            virtual std::optional<juce::String> choosePort (const PortOffer& offer) = 0;
            /** "Choose Your Zelko Product", starting at `preselected`. */
            virtual std::optional<int> chooseProduct (int preselected) = 0;
            /** "Firmware Version", among the catalogue's entries. */
            virtual std::optional<FirmwareChoice> chooseFirmware (const juce::ValueTree& firmwares) = 0;
            /** "Choose The Firmware File", starting at `previous`. */
            virtual std::optional<juce::File> chooseFirmwareFile (const juce::File& previous) = 0;
            /** Title and text as the user reads them (translated). */
            virtual void showBox (Box kind, const juce::String& title, const juce::String& text) = 0;
            virtual bool askOkCancel (const juce::String& title, const juce::String& text) = 0;
            /** The state below has changed: draw it again. */
            virtual void wizardChanged() = 0;
        };

        /** Where the wizard's continuations run. */
        class Clock
        {
        public:
            virtual ~Clock() = default;
            /** Runs `then` soon on the wizard's thread; called from any thread. */
            virtual void post (std::function<void()> then) = 0;
            /** Runs `then` on the wizard's thread after `ms`. */
            virtual void after (int ms, std::function<void()> then) = 0;
        };

        /** The program's: the message thread and its timers. */
        static Clock& messageThread();

        UpgradeWizard (int productId, bool useServer, const WizardTiming& timing, Front& front, Clock& clock = messageThread());
        /** Resets every device left in its boot loader, unless closeDown did. */
        ~UpgradeWizard();

        //==============================================================================
        // The user's choices.

        /** A step button (0 to 4): nothing while a step or its continuations are pending. */
        void press (int step);

        void doStep1();
        void doStep2();
        void doStep3();
        void doStep4();
        void doStep5();

        /** M: the server's catalogue or a local file at step 4. T: test mode. */
        void toggleServer();
        void toggleTestMode();

        /** Asked before the wizard's window closes, and decided in one step with the exchange's
            phase: while the boot loader is being erased or written the close is refused (true),
            the status line says why and `closeLater` runs once the exchange has ended. Otherwise
            the running work is cancelled (false) and no erase or block packet leaves after. */
        bool refuseToClose (std::function<void()> closeLater = {});

        /** The close-down off the wizard's thread: resets every device left in its boot loader,
            then runs `then` on the wizard's thread. Runs once. */
        void closeDown (std::function<void()> then);

        /** Puts the steps at `step` (-1: the start), the buttons with them. */
        void updateProgress (int step);
        /** Every step button disabled (true) or enabled (false), whatever the step. */
        void protectUI (bool protect);
        /** The first buttons enabled as the step reached offers them, the others disabled. */
        void updateButtonEnablement();
        /** "Firmware Upgrade", followed by ": " and the text (translated) when there is one. */
        void SetTitle (const juce::String& text);

        //==============================================================================
        // What the steps have reached, and what the window shows of it.

        int getStepIndex() const { return stepIndex; }
        double getProgress() const { return progress; }
        bool isBusy() const { return busy; }
        bool isUsingServer() const { return useServer; }
        int getProductId() const { return productId; }
        const juce::String& getSelectedDeviceName() const { return selectedDeviceName; }
        const juce::String& getBootLoaderPortName() const { return bootLoaderPortName; }
        const juce::File& getFirmwareFile() const { return firmwareFile; }

        /** Whether a step button looks enabled (0 to 4). A pending step's continuations may
            leave them so: press() is what decides. */
        bool isEnabled (int step) const { return enabled[(size_t) juce::jlimit (0, 4, step)]; }
        const juce::String& getStatusText() const { return statusText; }
        /** What the bar says instead of its percentage (during the write), or empty. */
        const juce::String& getProgressText() const { return progressText; }
        /** The window's title, and how often it has been set (each setting is shown). */
        const juce::String& getTitle() const { return title; }
        int getTitleChanges() const { return titleChanges; }

        /** The step buttons' words, and the line that explains each step. */
        juce::String getButtonText (int step) const;
        juce::String getStepText (int step) const;

        UpgradeSession& getSession() { return *session; }
        BootLoaderHandler* getHandler() const { return session != nullptr ? session->getHandler() : nullptr; }

        /** The port chooser's preference at step 1: a port that names one of the maker's products. */
        static bool namesAProduct (const juce::String& port);

    private:
        void notify();
        void setStatus (const juce::String& text);
        void makeHandlerIfNeeded();
        void enable (std::initializer_list<int> steps, bool on);
        void endStep();
        void showBox (Box kind, const juce::String& title, const juce::String& text);

        /** Runs `then` on the wizard's thread after `ms` (scaled), unless the wizard is gone or closing first. */
        void after (int ms, std::function<void()> then);
        /** From any thread: `then` on the wizard's thread, unless the wizard is gone or closing first. */
        void post (std::function<void()> then);

        void waitForInputPort (int attempt);
        void chooseDevice();
        void offerToUpgradeStuckUnit();
        void stuckUnitOpened (juce::Result opened, const juce::String& port, int pid);
        std::function<void (juce::Result, juce::String)> bootLoaderOpened();
        void chooseBootLoader();
        void showFirmwares (juce::ValueTree firmwares);
        void downloadFirmware (const FirmwareChoice& choice);
        void chooseLocalFile();
        void loadFirmware (const juce::File& file);
        void finishUpgrade (juce::Result result, juce::String returnText);
        void endUpgrade (juce::String returnText);
        static void resetBootLoaders();

        const WizardTiming timing;
        Front& front;
        Clock& clock;

        bool useServer;
        const bool useServerAtStart;
        int productId;
        const int initialProductId;

        juce::CriticalSection progressLock;
        int stepIndex = -1;
        double progress = 0;
        std::array<bool, 5> enabled {};
        juce::String statusText, phaseText, progressText, title;
        int titleChanges = 0;
        double installStartMs = 0;

        juce::String selectedDeviceName;
        juce::String bootLoaderPortName;
        juce::File firmwareFile;
        UpgradeSession::BootLoaderChoice bootLoaderChoice; // from step 2's request
        bool awaitingBootLoader = false;                   // step 3 waits for its port to open

        bool busy = false;
        bool recursionCheck = false;          // step 4's dialogs run nested loops, in which it may be pressed again
        std::function<void()> closeWhenEnded; // a refused close, carried out once the exchange ends
        bool closedDown = false;
        bool closing = false; // a close was accepted: what the cancelled work still posts is dropped
        const std::shared_ptr<bool> alive = std::make_shared<bool> (true);
        std::unique_ptr<UpgradeSession> session; // last: stopped in the destructor before anything it uses

        JUCE_DECLARE_NON_COPYABLE (UpgradeWizard)
    };
} // namespace zelko
