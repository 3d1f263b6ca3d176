// The wizard's steps without a window: its decisions on the user's answers and on the session's
// reports, against the emulated K-Dorn, with the wizard's own pauses on a simulated clock.

#include "support/ScratchFolder.h"

#include "devices/VirtualDevices.h"
#include "ports/MidiPorts.h"
#include "upgrade/BootLoaderMessages.h"
#include "upgrade/Product.h"
#include "upgrade/UpgradeFlow.h"
#include "upgrade/UpgradeHistory.h"
#include "upgrade/UpgradeWizard.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace
{
    using Wizard = zelko::UpgradeWizard;

    /** The wizard's thread is the test's: what the session posts from its worker waits here until
        the test runs it, and the wizard's pauses pass only when the test lets simulated time pass. */
    class SimulatedClock final : public Wizard::Clock
    {
    public:
        void post (std::function<void()> then) override
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                posted.push_back (std::move (then));
            }
            arrived.notify_all();
        }

        void after (int ms, std::function<void()> then) override { timers.emplace (nowMs + ms, std::move (then)); }

        /** Runs the next thing posted, as soon as it comes; once nothing is and the session has
            nothing left to do, the next pause ends. False when nothing is left at all. */
        bool step (const zelko::UpgradeSession& session)
        {
            for (;;)
            {
                if (runPosted())
                    return true;
                if (session.isIdle())
                    break;
                std::unique_lock<std::mutex> lock (mutex);
                arrived.wait_for (lock, std::chrono::milliseconds (5), [this] { return ! posted.empty(); });
            }
            if (runPosted()) // what the last job posted before it ended
                return true;
            if (timers.empty())
                return false;
            auto next = timers.begin();
            nowMs = next->first;
            auto then = std::move (next->second);
            timers.erase (next);
            then();
            return true;
        }

        int nowMs = 0;

    private:
        bool runPosted()
        {
            std::function<void()> then;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                if (posted.empty())
                    return false;
                then = std::move (posted.front());
                posted.pop_front();
            }
            then();
            return true;
        }

        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<std::function<void()>> posted;
        std::multimap<int, std::function<void()>> timers; // in order of their end, then of their start
    };

    /** The user, scripted: each question takes the next answer given (none left: cancelled), and
        everything asked or shown is noted: boxes as "title|text", after "[info] " or "[warning] "
        for their kind. */
    class ScriptedFront final : public Wizard::Front
    {
    public:
        std::deque<std::function<std::optional<juce::String> (const Wizard::PortOffer&)>> ports;
        std::deque<std::optional<int>> products;
        std::deque<std::optional<juce::File>> files;
        std::deque<bool> okCancel;
        std::optional<Wizard::FirmwareChoice> firmware;
        juce::StringArray shown;
        std::function<void()> onChange;

        std::optional<juce::String> choosePort (const Wizard::PortOffer& offer) override
        {
            shown.add ("port chooser");
            return take (ports, [&] (auto& answer) { return answer (offer); });
        }
        std::optional<int> chooseProduct (int preselected) override
        {
            shown.add ("product chooser at " + juce::String (preselected));
            return take (products, [] (auto answer) { return answer; });
        }
        std::optional<Wizard::FirmwareChoice> chooseFirmware (const juce::ValueTree&) override
        {
            shown.add ("version chooser");
            return firmware;
        }
        std::optional<juce::File> chooseFirmwareFile (const juce::File&) override
        {
            shown.add ("file chooser");
            return take (files, [] (auto answer) { return answer; });
        }
        void showBox (Wizard::Box kind, const juce::String& title, const juce::String& text) override
        {
            shown.add (juce::String (kind == Wizard::Box::warning ? "[warning] " : kind == Wizard::Box::info ? "[info] " : "") + title + "|" + text);
        }
        bool askOkCancel (const juce::String& title, const juce::String& text) override
        {
            shown.add ("ask " + title + "|" + text);
            if (okCancel.empty())
                return false;
            const bool answer = okCancel.front();
            okCancel.pop_front();
            return answer;
        }
        void wizardChanged() override
        {
            if (onChange)
                onChange();
        }

    private:
        template <typename Queue, typename Answer>
        static auto take (Queue& queue, Answer answer) -> decltype (answer (queue.front()))
        {
            if (queue.empty())
                return std::nullopt;
            auto next = std::move (queue.front());
            queue.pop_front();
            return answer (next);
        }
    };

    std::function<std::optional<juce::String> (const Wizard::PortOffer&)> pick (const juce::String& port)
    {
        return [port] (const Wizard::PortOffer&) { return std::optional<juce::String> (port); };
    }

    const juce::String upgraded = "[info] Firmware Upgrade Success|Your firmware has been upgraded!";
    const juce::String alreadyInUpgradeMode = "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again.";

    class UpgradeWizardTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            wizard.reset(); // its ports first, while the bus they are on still exists
            VirtualDevices::uninstall();
            MidiPorts::install (nullptr);
            zelko::bTest = false;
            dir.deleteRecursively();
        }

        void installDevices (const juce::String& fault = {})
        {
            ASSERT_TRUE (VirtualDevices::install (fault, BootLoaderDevice::Timing::fast()).wasOk()) << fault;
        }

        /** The real pauses, on the simulated clock; short waits of the session for the fast device. */
        static zelko::WizardTiming fastTiming()
        {
            zelko::WizardTiming timing;
            timing.session.restartWaitMs = 0;
            timing.session.handler.sliceMs = 3;
            timing.session.returnWaitMs = 3000;
            return timing;
        }

        void open (bool useServer = false, int productId = zelko::Product::KDorn, zelko::WizardTiming timing = fastTiming())
        {
            timing.historyFile = history();
            wizard.reset();
            wizard = std::make_unique<Wizard> (productId, useServer, timing, front, clock);
        }

        juce::File history() const { return dir.getChildFile ("upgrades.log"); }

        /** Presses a step button, which must look enabled, and runs the step to its end. */
        void press (int step)
        {
            ASSERT_TRUE (wizard->isEnabled (step)) << "button " << step << ": " << buttons();
            wizard->press (step);
            settle();
        }

        void settle()
        {
            while (wizard->isBusy() && clock.step (wizard->getSession()))
            {
            }
            ASSERT_FALSE (wizard->isBusy()) << "the step never ended";
        }

        /** The close-down as the wizard's window runs it once a close is accepted; false when it never ends. */
        bool closeDown()
        {
            bool closed = false;
            wizard->closeDown ([&closed] { closed = true; });
            while (! closed && clock.step (wizard->getSession()))
            {
            }
            return closed;
        }

        /** Steps 1 to 3 against the emulated K-Dorn. */
        void toTheBootLoader()
        {
            front.ports.push_back (pick (KDornDevice::portName));
            press (0);
            press (1);
            ASSERT_TRUE (VirtualDevices::bootLoader()->waitUntilAttached (true, 10000));
            front.ports.push_back (pick (zelko::bootLoaderPortName));
            press (2);
            ASSERT_EQ (wizard->getStepIndex(), 2);
        }

        /** Steps 4 and 5 with an image of `bytes` from a file: what step 5 shows is all that
            `front.shown` holds after. */
        void upgrade (size_t bytes)
        {
            front.files.push_back (writeImage ("k_dorn_2.bin", bytes));
            press (3);
            front.shown.clear();
            press (4);
        }

        juce::File writeImage (const juce::String& name, size_t size)
        {
            std::vector<std::uint8_t> bytes (size);
            for (size_t i = 0; i < size; ++i)
                bytes[i] = (std::uint8_t) (i * 7 + 3);
            auto file = dir.getChildFile (name);
            file.replaceWithData (bytes.data(), bytes.size());
            return file;
        }

        /** The step buttons as a pattern: the initial of each enabled one, "-" for each disabled one. */
        std::string buttons() const
        {
            std::string s;
            for (int i = 0; i < 5; ++i)
                s += wizard->isEnabled (i) ? "CEAFU"[i] : '-';
            return s;
        }

        juce::File dir = makeScratchFolder ("wizard-model");
        SimulatedClock clock;
        ScriptedFront front;
        std::unique_ptr<Wizard> wizard;
    };
} // namespace

// What both front ends decide on the port the user named as the device.
TEST (UpgradeFlowDecisions, TheDevicePortAndTheStuckUnitsProduct)
{
    using Kind = zelko::UpgradeFlow::DevicePort::Kind;
    const struct
    {
        const char* port;
        Kind kind;
        int productId;
        const char* whyNot;
    } cases[] = {
        { "K-Dorn", Kind::product, 81, "" },
        { "Trivo Pro XS Port 1", Kind::product, 130, "" },
        { "Zelko firmware upgrade", Kind::stuckUnit, 2000, alreadyInUpgradeMode.toRawUTF8() },
        { "ZELKO FIRMWARE UPGRADE 2", Kind::stuckUnit, 2000, alreadyInUpgradeMode.toRawUTF8() },
        { "Zelko firmware upgraded", Kind::notUpgradeable, 2000, "This device is not able to be upgraded by this software." },
        { "Midi Through Port-0", Kind::notUpgradeable, 2000, "This device is not able to be upgraded by this software." },
    };
    for (const auto& c : cases)
    {
        const auto judged = zelko::UpgradeFlow::judgeDevicePort (c.port);
        EXPECT_EQ (judged.kind, c.kind) << c.port;
        EXPECT_EQ (judged.productId, c.productId) << c.port;
        EXPECT_EQ (judged.whyNot, c.whyNot) << c.port;
    }

    const auto dir = makeScratchFolder ("stuck-product");
    const auto log = dir.getChildFile ("upgrades.log");
    EXPECT_EQ (zelko::UpgradeFlow::stuckUnitProduct (std::nullopt, log), std::nullopt);
    EXPECT_EQ (zelko::UpgradeFlow::stuckUnitProduct (103, log), 103);
    zelko::UpgradeHistory::Entry cut;
    cut.productId = zelko::Product::KDorn;
    cut.port = "K-Dorn";
    cut.imageName = "k_dorn_2.bin";
    ASSERT_TRUE (zelko::UpgradeHistory::open (cut, log).wasOk());
    EXPECT_EQ (zelko::UpgradeHistory::lastUnfinished (log)->productId, 81);
    EXPECT_EQ (zelko::UpgradeFlow::stuckUnitProduct (std::nullopt, log), 81);
    EXPECT_EQ (zelko::UpgradeFlow::stuckUnitProduct (103, log), 103) << "the product named wins";
    dir.deleteRecursively();
}

TEST_F (UpgradeWizardTest, AWholeUpgradeFromAFile)
{
    installDevices();
    open();
    EXPECT_EQ (buttons(), "C----");
    EXPECT_EQ (wizard->getButtonText (3), "Load File");
    EXPECT_EQ (wizard->getStatusText(), "Upgrade Progress");

    toTheBootLoader();
    EXPECT_EQ (wizard->getTitle(), "Firmware Upgrade: K-Dorn");
    EXPECT_EQ (buttons(), "-EAF-");

    front.files.push_back (writeImage ("k_dorn_2.bin", 1500));
    press (3);
    EXPECT_EQ (buttons(), "--AFU");
    EXPECT_DOUBLE_EQ (wizard->getProgress(), 0.8);

    front.shown.clear();
    const int pressedAt = clock.nowMs;
    press (4);
    EXPECT_EQ (front.shown, juce::StringArray (upgraded));
    EXPECT_EQ (VirtualDevices::bootLoader()->getStats().blocksWritten, 3);
    EXPECT_EQ (clock.nowMs - pressedAt, 800 + 600 + 300 + 600) << "the pauses after the exchange";
    EXPECT_EQ (buttons(), "C----");
    EXPECT_EQ (wizard->getStepIndex(), -1);
    EXPECT_TRUE (wizard->getSelectedDeviceName().isEmpty());
    EXPECT_EQ (wizard->getStatusText(), "K-Dorn is back on \"K-Dorn\"");
    EXPECT_TRUE (wizard->getProgressText().isEmpty());
}

// How the exchange and the device's return ended, as the wizard shows it; every end goes back
// to the start.
TEST_F (UpgradeWizardTest, FailedUpgradesShowTheExchangesMessageAndGoBackToTheStart)
{
    const char* notBack = "K-Dorn has not come back: unplug it and plug it in again";
    const struct
    {
        const char* fault;
        juce::String box;
        const char* status; // at the end
    } cases[] = {
        { "silent-connect", "[warning] Firmware Upgrade Error|Could not connect to hardware", "Firmware Upgrade" },
        { "silent-erase", "[warning] Firmware Upgrade Error|Could not erase existing firmware", "Firmware Upgrade" },
        { "silent-block:1", "[warning] Firmware Upgrade Error|Could not write new firmware", "Firmware Upgrade" },
        { "vanish-block:1", "[warning] Firmware Upgrade Error|K-Dorn was disconnected during the upgrade, and its firmware is incomplete. "
                            "Plug it in again (it starts in firmware upgrade mode) and upgrade it once more.", "Firmware Upgrade" },
        { "restart-needed", "[warning] Firmware Upgrade Error|Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect", "Firmware Upgrade" },
        { "silent-reset", upgraded, "K-Dorn is back on \"K-Dorn\"" },
        { "no-return", upgraded, notBack },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault);
        installDevices (c.fault);
        open();
        toTheBootLoader();
        upgrade (1200);
        EXPECT_EQ (front.shown, juce::StringArray (c.box));
        EXPECT_EQ (buttons(), "C----");
        EXPECT_DOUBLE_EQ (wizard->getProgress(), 0.0);
        EXPECT_EQ (wizard->getStatusText(), c.status);

        wizard.reset();
        VirtualDevices::uninstall();
    }
}

TEST_F (UpgradeWizardTest, StepOneNamesTheProductOrExplainsWhyNot)
{
    installDevices();
    const juce::String notUpgradeable = "[info] Firmware Upgrade|This device is not able to be upgraded by this software.";
    const juce::String stuckOffer = "ask Firmware Upgrade|" + alreadyInUpgradeMode
                                    + "\n\nIf it stays in firmware upgrade mode, its firmware is incomplete. Choose its product and upgrade it now?";
    const struct
    {
        const char* port;
        bool testMode;
        juce::String box; // empty: the step succeeds
        int productId;
        const char* title;
    } cases[] = {
        { "K-Dorn", false, {}, 81, "Firmware Upgrade: K-Dorn" },
        { "Trivo Pro XS Port 1", false, {}, 130, "Firmware Upgrade: TrivoPro XS" },
        // A boot loader's: the unit may be stuck there; the offer to upgrade it is declined here.
        { "Zelko firmware upgrade", false, stuckOffer, 2000, "Firmware Upgrade" },
        { "Zelko firmware upgraded", false, notUpgradeable, 2000, "Firmware Upgrade" },
        { "USB Audio Device", false, notUpgradeable, 2000, "Firmware Upgrade" },
        // Test mode carries on with the product the wizard was opened for.
        { "USB Audio Device", true, {}, 81, "Firmware Upgrade: K-Dorn" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.port);
        front.shown.clear();
        open();
        zelko::bTest = c.testMode;
        front.ports.push_back (pick (c.port));
        press (0);

        EXPECT_EQ (wizard->getProductId(), c.productId);
        EXPECT_EQ (wizard->getTitle(), c.title);
        if (c.box.isEmpty())
        {
            EXPECT_EQ (front.shown, juce::StringArray ("port chooser"));
            EXPECT_EQ (buttons(), "CE---");
        }
        else
        {
            EXPECT_EQ (front.shown, juce::StringArray ("port chooser", c.box));
            EXPECT_EQ (wizard->getStepIndex(), -1);
            EXPECT_EQ (buttons(), "C----");
        }
    }
}

// The chooser prefers a port that names a product: on Linux the first input is the kernel's
// "Midi Through Port-0", which no product's is.
TEST_F (UpgradeWizardTest, StepOnesChooserPrefersAPortThatNamesAProduct)
{
    installDevices();
    open();
    std::function<bool (const juce::String&)> preferred;
    front.ports.push_back ([&preferred] (const Wizard::PortOffer& offer)
                           {
                               preferred = offer.preferred;
                               return std::optional<juce::String>();
                           });
    press (0);
    ASSERT_TRUE (preferred != nullptr);
    EXPECT_TRUE (preferred ("K-Dorn"));
    EXPECT_TRUE (preferred ("Kev lo 5"));
    EXPECT_FALSE (preferred ("Midi Through Port-0"));
    EXPECT_FALSE (preferred (zelko::bootLoaderPortName));
}

// No MIDI input at all: the title counts the seconds, then the chooser opens with an empty list.
TEST_F (UpgradeWizardTest, StepOneWaitsFiveSecondsForAnInput)
{
    MidiPorts::install (std::make_unique<MidiPorts::VirtualBus>());
    open();
    juce::StringArray titles;
    std::vector<int> times;
    front.onChange = [&]
    {
        if (titles.isEmpty() || titles[titles.size() - 1] != wizard->getTitle())
        {
            titles.add (wizard->getTitle());
            times.push_back (clock.nowMs);
        }
    };
    press (0);
    EXPECT_EQ (titles, juce::StringArray ({ "Firmware Upgrade", "Firmware Upgrade: (1)", "Firmware Upgrade: (2)", "Firmware Upgrade: (3)",
                                            "Firmware Upgrade: (4)", "Firmware Upgrade: (5)", "Firmware Upgrade" }));
    EXPECT_EQ (times, (std::vector<int> { 0, 1000, 2000, 3000, 4000, 5000, 5000 }));
    EXPECT_EQ (front.shown, juce::StringArray ("port chooser"));
    EXPECT_EQ (buttons(), "C----");
}

TEST_F (UpgradeWizardTest, StepTwoWithoutItsPortEndsSilently)
{
    installDevices();
    open();
    front.ports.push_back (pick (KDornDevice::portName));
    press (0);
    VirtualDevices::kdorn()->detachPorts();

    press (1);
    EXPECT_EQ (wizard->getStepIndex(), 0);
    EXPECT_EQ (buttons(), "CE---");
    EXPECT_EQ (front.shown, juce::StringArray ("port chooser"));
}

TEST_F (UpgradeWizardTest, StepThreeOpensOnlyABootLoadersPorts)
{
    installDevices();
    const struct
    {
        const char* port;
        bool testMode;
        const char* box; // empty: the ports opened
    } cases[] = {
        { "K-Dorn", false, "[warning] Step 3|Please select the unit \"Zelko firmware upgrade\"" },
        { "K-Dorn", true, "" },
        { "Zelko firmware upgrade 2", false, "[info] Midi Device|Could not open the selected MIDI input device: Zelko firmware upgrade 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.port) + (c.testMode ? " in test mode" : ""));
        front.shown.clear();
        open();
        zelko::bTest = c.testMode;
        front.ports.push_back (pick (c.port));
        const int pressedAt = clock.nowMs;
        wizard->doStep3();
        settle();
        EXPECT_GE (clock.nowMs - pressedAt, 500) << "the pause before the chooser";

        if (juce::String (c.box).isEmpty())
        {
            EXPECT_EQ (front.shown, juce::StringArray ("port chooser"));
            EXPECT_EQ (wizard->getStepIndex(), 2);
            EXPECT_EQ (buttons(), "-EAF-");
        }
        else
        {
            EXPECT_EQ (front.shown, juce::StringArray ("port chooser", c.box));
            EXPECT_EQ (wizard->getStepIndex(), 1);
            EXPECT_EQ (buttons(), "CEA--");
        }
    }

    // Cancelled: back to step 2's state with Connect available.
    open();
    wizard->doStep3();
    settle();
    EXPECT_EQ (wizard->getStepIndex(), 1);
    EXPECT_EQ (buttons(), "CEA--");
}

TEST_F (UpgradeWizardTest, StepFourChecksLocalFileNamesAgainstTheProduct)
{
    installDevices();
    open();
    front.files.push_back (writeImage ("trivo_pro_x_3.bin", 600));
    wizard->doStep4();
    EXPECT_EQ (front.shown, juce::StringArray ("file chooser", "[warning] Load File|Not the matching firmware!"));
    EXPECT_EQ (wizard->getStepIndex(), 2);
    EXPECT_EQ (wizard->getHandler()->getProgramSize(), 0u);

    // Cancelling the chooser changes nothing.
    wizard->doStep4();
    EXPECT_EQ (wizard->getStepIndex(), 2);
    EXPECT_EQ (front.shown.size(), 3);

    front.files.push_back (writeImage (" K_DORN_2.1 .bin", 600));
    wizard->doStep4();
    EXPECT_EQ (wizard->getStepIndex(), 3);
    EXPECT_EQ (wizard->getHandler()->getProgramSize(), 600u);
    EXPECT_EQ (buttons(), "--AFU");
}

// Step 5 ends with timed pauses; meanwhile the step buttons do nothing, however they look:
// when the success box has been shown all five are enabled, and a press on Erase would put the
// freshly upgraded device back into its boot loader.
TEST_F (UpgradeWizardTest, StepButtonsDoNothingUntilStepFiveHasEnded)
{
    installDevices();
    open();
    toTheBootLoader();
    front.files.push_back (writeImage ("k_dorn_4.bin", 1024));
    press (3);

    wizard->press (4);
    std::vector<std::string> seen;
    const auto shownBefore = front.shown.size();
    while (wizard->isBusy() && clock.step (wizard->getSession()))
    {
        // At every turn of the pauses, the user presses whatever looks enabled.
        if (! wizard->isBusy())
            break;
        if (seen.empty() || seen.back() != buttons())
            seen.push_back (buttons());
        for (int i : { 1, 0, 2, 3, 4 })
            if (wizard->isEnabled (i))
                wizard->press (i);
    }
    EXPECT_NE (std::find (seen.begin(), seen.end(), "CEAFU"), seen.end()) << "the buttons never looked enabled";
    EXPECT_EQ (front.shown.size(), shownBefore + 1) << front.shown.joinIntoString ("\n");
    EXPECT_EQ (front.shown[front.shown.size() - 1], upgraded);
    EXPECT_TRUE (VirtualDevices::kdorn()->isAttached()) << "a press sent the device back into its boot loader";
    EXPECT_EQ (buttons(), "C----");
    EXPECT_EQ (wizard->getStepIndex(), -1);
}

// A unit stuck in its boot loader, chosen at step 1: upgraded where it is, as the product whose
// upgrade did not finish or as one the user names; declined or not named, nothing is sent.
TEST_F (UpgradeWizardTest, TheStuckUnitOffer)
{
    VirtualDevices::Setup setup;
    setup.stuck = 1;
    setup.timing = BootLoaderDevice::Timing::fast();
    ASSERT_TRUE (VirtualDevices::install (setup).wasOk());
    const juce::String offer = "ask Firmware Upgrade|" + alreadyInUpgradeMode + "\n\n";
    const juce::String choose = "If it stays in firmware upgrade mode, its firmware is incomplete. Choose its product and upgrade it now?";
    auto stepOne = [this] (bool offerTaken)
    {
        ASSERT_TRUE (VirtualDevices::bootLoader()->waitUntilAttached (true, 10000));
        front.shown.clear();
        front.ports.push_back (pick (zelko::bootLoaderPortName));
        front.okCancel.push_back (offerTaken);
        press (0);
    };

    // Declined, or no product chosen: back at the start.
    for (const bool taken : { false, true })
    {
        open (false, zelko::Product::Kevlo5);
        stepOne (taken);
        EXPECT_EQ (front.shown, taken ? juce::StringArray ("port chooser", offer + choose, "product chooser at 103")
                                      : juce::StringArray ("port chooser", offer + choose));
        EXPECT_EQ (buttons(), "C----");
    }
    EXPECT_EQ (VirtualDevices::bootLoader()->getStats().connects, 0);

    // Named by the user, with a handler that an earlier step 4 made for the wizard's product:
    // the one named is the one upgraded.
    open (false, zelko::Product::Kevlo5);
    wizard->doStep4();
    ASSERT_EQ (wizard->getHandler()->getProductId(), zelko::Product::Kevlo5);
    wizard->updateProgress (-1);
    front.products.push_back (zelko::Product::KDorn);
    stepOne (true);
    EXPECT_EQ (wizard->getProductId(), 81);
    EXPECT_EQ (wizard->getHandler()->getProductId(), 81);
    EXPECT_EQ (wizard->getTitle(), "Firmware Upgrade: K-Dorn");
    EXPECT_EQ (buttons(), "---F-");

    // Known from the history: no product to choose.
    zelko::UpgradeHistory::Entry cut;
    cut.productId = zelko::Product::KDorn;
    cut.port = KDornDevice::portName;
    cut.imageName = "k_dorn_2.bin";
    ASSERT_TRUE (zelko::UpgradeHistory::open (cut, history()).wasOk());
    open (false, zelko::Product::Kevlo5);
    stepOne (true);
    EXPECT_EQ (front.shown, juce::StringArray ("port chooser", offer + "The last upgrade of a K-Dorn did not finish. Upgrade it now?"));
    EXPECT_EQ (wizard->getBootLoaderPortName(), zelko::bootLoaderPortName);
    EXPECT_EQ (wizard->getStepIndex(), 2);
    EXPECT_EQ (buttons(), "---F-");

    upgrade (1500);
    EXPECT_EQ (front.shown, juce::StringArray (upgraded));
    EXPECT_EQ (wizard->getStatusText(), "K-Dorn is back on \"K-Dorn\"");
    EXPECT_TRUE (zelko::UpgradeHistory::read (history()).unfinished.empty());
}

// A close while no exchange erases or writes is accepted and drops what the cancelled work
// still posts; the close-down resets the boot loaders off the wizard's thread, then ends.
TEST_F (UpgradeWizardTest, AnAcceptedCloseDropsTheCancelledWork)
{
    installDevices();
    open();
    front.ports.push_back (pick (KDornDevice::portName));
    press (0);
    wizard->press (1); // the request's reports are on their way
    EXPECT_FALSE (wizard->refuseToClose());
    EXPECT_TRUE (closeDown());
    EXPECT_EQ (wizard->getStepIndex(), 0) << "a report of the cancelled request was shown";
    EXPECT_TRUE (wizard->isBusy()) << "the cancelled step's end was shown";
}

// While the boot loader is being erased or written a close is refused, in one step with the
// exchange's phase: the status line says why, and the close is carried out once the exchange has
// ended, after its box.
TEST_F (UpgradeWizardTest, ACloseDuringTheEraseOrTheWriteIsRefusedAndCarriedOutAtTheEnd)
{
    // The close comes as the phase is shown, a few milliseconds into it: a slow erase, and a
    // write of about a second (a block takes about a quarter of one), leave room for a loaded machine.
    const struct
    {
        const char* phaseText;
        int blocks, eraseMs;
    } cases[] = { { "Erasing...", 1, 1500 }, { "Installing...", 4, BootLoaderDevice::Timing::fast().eraseMs } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.phaseText);
        auto timing = BootLoaderDevice::Timing::fast();
        timing.eraseMs = c.eraseMs;
        ASSERT_TRUE (VirtualDevices::install ({}, timing).wasOk());
        auto wizardTiming = fastTiming();
        wizardTiming.session.handler = {}; // the exchange's real waits, which the slow erase needs
        open (false, zelko::Product::KDorn, wizardTiming);
        toTheBootLoader();
        front.files.push_back (writeImage ("k_dorn_3.bin", (size_t) c.blocks * 512));
        press (3);
        front.shown.clear();

        bool refused = false;
        juce::StringArray shownAtTheClose;
        juce::String statusAfterRefusal;
        int blocksAtRefusal = -1;
        wizard->press (4);
        while (wizard->isBusy() && clock.step (wizard->getSession()))
        {
            if (refused || wizard->getStatusText() != c.phaseText)
                continue;
            blocksAtRefusal = VirtualDevices::bootLoader()->getStats().blocksWritten;
            refused = wizard->refuseToClose ([&] { shownAtTheClose = front.shown; });
            statusAfterRefusal = wizard->getStatusText();
        }

        EXPECT_TRUE (refused);
        EXPECT_EQ (statusAfterRefusal, juce::String (c.phaseText) + "  The wizard closes once the upgrade has ended.");
        EXPECT_LT (blocksAtRefusal, c.blocks) << "the close came after the write";
        EXPECT_EQ (shownAtTheClose, juce::StringArray (upgraded)) << "not closed, or before its box";
        EXPECT_EQ (VirtualDevices::bootLoader()->getStats().blocksWritten, c.blocks);
        EXPECT_EQ (wizard->getStatusText(), "K-Dorn is back on \"K-Dorn\"");

        wizard.reset();
        VirtualDevices::uninstall();
    }
}

// Whatever the wizard reached, its close-down brings a device back from its boot loader with a
// lone reset packet: here after an upgrade that failed at the erase (the panel's test closes
// after step 3, through the editor's entry point).
TEST_F (UpgradeWizardTest, TheCloseDownBringsADeviceBackFromItsBootLoader)
{
    installDevices ("silent-erase");
    open();
    toTheBootLoader();
    upgrade (1024);
    EXPECT_EQ (front.shown, juce::StringArray ("[warning] Firmware Upgrade Error|Could not erase existing firmware"));
    ASSERT_TRUE (VirtualDevices::bootLoader()->isAttached());

    EXPECT_FALSE (wizard->refuseToClose());
    EXPECT_TRUE (closeDown());
    EXPECT_TRUE (VirtualDevices::bootLoader()->waitUntilAttached (false, 10000));
    EXPECT_EQ (VirtualDevices::bootLoader()->getStats().resets, 1);
    EXPECT_TRUE (VirtualDevices::kdorn()->isAttached());
    EXPECT_FALSE (MidiPorts::service().getOutputNames().contains (zelko::bootLoaderPortName));
}
