// Closing the wizard's real dialog, in its own modal loop, while a step's work runs.

#include "WizardFixture.h"

#include <dlfcn.h>

using namespace wizard;

namespace
{
    /** Steps run one after another by a timer on the message thread, each once its condition
        holds, as a user would go on once the window shows what they wait for. */
    class Script : private juce::Timer
    {
    public:
        struct Step
        {
            std::function<bool()> ready;
            std::function<void()> action;
        };

        explicit Script (std::vector<Step> s) : steps (std::move (s)) { startTimer (5); }
        ~Script() override { stopTimer(); }

        bool finished() const { return next >= steps.size(); }

    private:
        void timerCallback() override
        {
            // An action may run a nested modal loop (a chooser), in which this timer fires again.
            if (running || finished() || ! steps[next].ready())
                return;
            const juce::ScopedValueSetter<bool> guard (running, true);
            auto action = steps[next].action;
            ++next;
            action();
        }

        std::vector<Step> steps;
        size_t next = 0;
        bool running = false;
    };

    bool always() { return true; }

    void pressStep (zelko::FirmwareUpgradeComponent& wizard, int index)
    {
        EXPECT_TRUE (wizard.getButton (index).isEnabled()) << index;
        wizard.buttonClicked (&wizard.getButton (index));
    }

    bool hasDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }

    /** JUCE 7.0.5 makes a window with the window manager's atoms without creating them, and reads
        them once, when it first opens the display; on a bare X server (Xvfb, no window manager)
        they do not exist and the server refuses the window. Any window manager creates them:
        so does this, before JUCE starts, on a connection kept open, since the server forgets its
        atoms when its last client leaves. */
    void* const windowManagerAtoms = []() -> void*
    {
        if (! hasDisplay())
            return nullptr;
        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return nullptr;
        auto openDisplay = reinterpret_cast<void* (*) (const char*)> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<unsigned long (*) (void*, const char*, int)> (dlsym (x11, "XInternAtom"));
        void* d = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;
        if (d != nullptr && internAtom != nullptr)
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                "WM_STATE", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE",
                                "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS" })
                internAtom (d, name, 0);
        return d;
    }();

    class WizardClose : public WizardTest
    {
    protected:
        void SetUp() override
        {
            if (! hasDisplay())
                GTEST_SKIP() << "the real dialog needs a display (the suite runs under xvfb-run)";
            ASSERT_NE (windowManagerAtoms, nullptr);
            prompts.realModalLoops = true;
        }

        /** Opens the wizard as the editor does, its dialog answered by `steps`, which end by closing it
            (or leave the wizard to close itself). A dialog still open `graceMs` after the script's
            end is closed by force, and the test fails with a message instead of hanging. */
        int runWizard (bool useServer, std::function<std::vector<Script::Step> (zelko::FirmwareUpgradeComponent&, juce::DialogWindow&)> steps,
                       int graceMs = 15000)
        {
            std::unique_ptr<Script> script;
            bool forced = false;
            double scriptEndedAt = 0;
            struct Watchdog : juce::Timer
            {
                std::function<void()> tick;
                void timerCallback() override { tick(); }
            } watchdog;

            prompts.dialogAnswers.push_back ([&] (juce::Component& c)
                                             {
                                                 auto& wizard = dynamic_cast<zelko::FirmwareUpgradeComponent&> (c);
                                                 auto* dialog = wizard.findParentComponentOfClass<juce::DialogWindow>();
                                                 EXPECT_NE (dialog, nullptr);
                                                 if (dialog != nullptr)
                                                 {
                                                     script = std::make_unique<Script> (steps (wizard, *dialog));
                                                     watchdog.tick = [&, d = juce::Component::SafePointer<juce::DialogWindow> (dialog)]
                                                     {
                                                         if (! script->finished() || d == nullptr)
                                                             return;
                                                         if (scriptEndedAt == 0)
                                                             scriptEndedAt = nowMs();
                                                         if (nowMs() - scriptEndedAt > graceMs && ! forced)
                                                         {
                                                             forced = true;
                                                             d->exitModalState (0);
                                                         }
                                                     };
                                                     watchdog.startTimer (20);
                                                 }
                                                 return -1; // the script closes it
                                             });
            prompts.dialogAnswers.push_back (pickPort (KDornDevice::portName));
            prompts.dialogAnswers.push_back (pickBootLoader());
            const MessageThreadWatchdog::Watch watch ("the wizard's dialog");
            const int result = zelko::FirmwareUpgrade::runWizardDialogModal (81, nullptr, false, useServer);
            watchdog.stopTimer();
            EXPECT_TRUE (script != nullptr && script->finished()) << "the dialog closed before the script's end";
            EXPECT_FALSE (forced) << "the dialog was still open " << graceMs << " ms after the script's end";
            return result;
        }

        /** Connect, Erase and Activate, each once the one before has ended. */
        static std::vector<Script::Step> toTheBootLoader (zelko::FirmwareUpgradeComponent& w)
        {
            auto idle = [&w] { return ! w.isBusy(); };
            return { { always, [&w] { pressStep (w, 0); } },
                     { idle, [&w] { pressStep (w, 1); } },
                     { idle, [&w] { pressStep (w, 2); } } };
        }

        static void pressEscape (juce::DialogWindow& dialog)
        {
            static_cast<juce::Component&> (dialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        }
    };
} // namespace

// Refused during the write through the real dialog, by Escape and by its close button; the
// wizard then closes by itself once the exchange has ended, as its notice says. (The wizard's own
// test refuses during the erase too.)
TEST_F (WizardClose, DuringTheWriteIsRefusedAndCarriedOutAtTheEnd)
{
    // A write of seconds (a block takes about a quarter of one): a window wide for a loaded machine.
    const int blocks = 12;
    installDevices();
    const auto image = makeImage (blocks * 512);
    prompts.fileAnswers.push_back (writeFile ("k_dorn_3.bin", image));

    bool modalAfterEscape = false, modalAfterClose = false;
    juce::String statusAfterEscape;
    int blocksAtClose = -1;

    const int result = runWizard (false, [&] (zelko::FirmwareUpgradeComponent& w, juce::DialogWindow& dialog)
    {
        auto steps = toTheBootLoader (w);
        steps.push_back ({ [&w] { return ! w.isBusy(); }, [&w] { pressStep (w, 3); } });
        steps.push_back ({ always, [&w] { pressStep (w, 4); } });

        steps.push_back ({ [&w] { return w.getStatusText() == "Installing..." && w.getProgress() > 0.82; },
                           [&]
                           {
                               blocksAtClose = VirtualDevices::bootLoader()->getStats().blocksWritten;
                               pressEscape (dialog);
                               modalAfterEscape = dialog.isCurrentlyModal (false);
                               statusAfterEscape = w.getStatusText();
                               dialog.userTriedToCloseWindow();
                               modalAfterClose = dialog.isCurrentlyModal (false);
                           } });
        return steps;
    }, 45000);

    EXPECT_EQ (result, 0);
    EXPECT_TRUE (modalAfterEscape);
    EXPECT_TRUE (modalAfterClose);
    EXPECT_EQ (statusAfterEscape, "Installing...  The wizard closes once the upgrade has ended.");
    EXPECT_LT (blocksAtClose, blocks) << "the close came after the write";
    EXPECT_EQ (boxes(), juce::StringArray (upgraded));
    EXPECT_TRUE (flashHolds (image));
    EXPECT_EQ (VirtualDevices::bootLoader()->getStats().blocksWritten, blocks);
}

TEST_F (WizardClose, DuringADownloadCancelsIt)
{
    installDevices();
    serveFirmware (makeImage (1024));
    LoopbackHttpServer::Route slow;
    slow.bodyFile = dir.getChildFile ("served.bin");
    slow.delayMs = 8000;
    server.serve ("kdorn/k_dorn_2.1.bin", slow);

    juce::File downloading;
    double closedAt = 0;

    const int result = runWizard (true, [&] (zelko::FirmwareUpgradeComponent& w, juce::DialogWindow& dialog)
    {
        auto steps = toTheBootLoader (w);
        steps.push_back ({ [&w] { return ! w.isBusy(); },
                           [&]
                           {
                               prompts.dialogAnswers.push_back (okay()); // the version chooser
                               pressStep (w, 3);
                           } });
        steps.push_back ({ [&] { return w.isBusy() && server.countRequests ("kdorn/k_dorn_2.1.bin") == 1; },
                           [&]
                           {
                               downloading = w.getFirmwareFile();
                               closedAt = nowMs();
                               pressEscape (dialog);
                           } });
        return steps;
    });

    EXPECT_EQ (result, 0);
    EXPECT_LT (nowMs() - closedAt, 4000) << "closing waited for the download";
    EXPECT_TRUE (boxes().isEmpty()) << boxes().joinIntoString ("\n");
    EXPECT_TRUE (downloading != juce::File());
    EXPECT_TRUE (runUntil ([&] { return ! downloading.exists(); })) << "the download's file outlived the wizard";
}

// The catalogue is fetched off the message thread: a server that answers the probe and then
// stalls keeps neither the window nor its closing waiting.
TEST_F (WizardClose, DuringAStalledCatalogueFetchCancelsIt)
{
    installDevices();
    serveFirmware (makeImage (1024));
    auto catalogue = LoopbackHttpServer::Route::text ("<firmwares><fw pid=\"81\" name=\"K-Dorn\" version=\"2.1\" fw=\"kdorn/k_dorn_2.1.bin\"/></firmwares>");
    catalogue.delaysMs = { 0, 30000 };
    server.serve ("firmware.xml", catalogue);

    double closedAt = 0;
    int timerTicksDuringFetch = 0;
    struct Ticker : juce::Timer
    {
        int* ticks = nullptr;
        void timerCallback() override { ++*ticks; }
    } ticker;
    ticker.ticks = &timerTicksDuringFetch;

    const int result = runWizard (true, [&] (zelko::FirmwareUpgradeComponent& w, juce::DialogWindow& dialog)
    {
        auto steps = toTheBootLoader (w);
        steps.push_back ({ [&w] { return ! w.isBusy(); }, [&]
                           {
                               pressStep (w, 3);
                               ticker.startTimer (10);
                           } });
        // The fetch has begun; the message loop still runs while it stalls.
        steps.push_back ({ [&] { return server.countRequests ("firmware.xml") == 2 && timerTicksDuringFetch >= 20; },
                           [&]
                           {
                               EXPECT_TRUE (w.isBusy());
                               closedAt = nowMs();
                               pressEscape (dialog);
                           } });
        return steps;
    });
    ticker.stopTimer();

    EXPECT_EQ (result, 0);
    EXPECT_LT (nowMs() - closedAt, 5000) << "closing waited for the catalogue";
    EXPECT_TRUE (boxes().isEmpty()) << boxes().joinIntoString ("\n");
    for (const auto& shown : prompts.shown)
        EXPECT_NE (shown.what, ScriptedPrompts::What::openChooser) << "the cancelled fetch fell back to a file";
}
