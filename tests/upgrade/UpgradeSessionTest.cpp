// The upgrade session on its own, as a front end drives it: into the boot loader, the exchange, the
// device's return and the history, with the emulated K-Dorn on the real clock.

#include "support/ScratchFolder.h"

#include "devices/VirtualDevices.h"
#include "upgrade/BootLoaderMessages.h"
#include "upgrade/UpgradeFlow.h"
#include "upgrade/UpgradeSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    using Session = zelko::UpgradeSession;

    /** Short waits for the fast emulated device; the exchange's pacing is left to the engine. */
    Session::Timing fastSessionTiming()
    {
        Session::Timing t;
        t.handler.sliceMs = 3;
        t.restartWaitMs = 0;
        t.bootLoaderWaitMs = 2000;
        t.returnWaitMs = 3000;
        return t;
    }

    class UpgradeSessionTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (VirtualDevices::install ({}, BootLoaderDevice::Timing::fast()).wasOk());
            session->setHistoryFile (dir.getChildFile ("upgrades.log"));
        }

        void TearDown() override
        {
            session.reset(); // its ports first, while the bus they are on still exists
            VirtualDevices::uninstall();
            zelko::_mac_major = 0;
            dir.deleteRecursively();
        }

        juce::File writeImage (const juce::String& name, size_t size)
        {
            image.resize (size);
            for (size_t i = 0; i < size; ++i)
                image[i] = (std::uint8_t) (i * 13 + 1);
            auto file = dir.getChildFile (name);
            file.replaceWithData (image.data(), image.size());
            return file;
        }

        /** Runs `enterBootLoader` to its end. */
        std::pair<juce::Result, juce::String> enter (const juce::String& port)
        {
            std::pair<juce::Result, juce::String> got { juce::Result::ok(), {} };
            Session::Entering entering;
            entering.done = [&got] (juce::Result r, juce::String p) { got = { r, p }; };
            session->enterBootLoader (port, zelko::Product::KDorn, std::move (entering));
            session->waitUntilIdle();
            return got;
        }

        juce::File dir = makeScratchFolder ("session");
        juce::StringArray statuses;
        std::unique_ptr<Session> session = std::make_unique<Session> (
            Session::Callbacks { [this] (const juce::String& text, zelko::BootLoaderHandler::Phase) { statuses.add (text); }, {}, {}, {} },
            fastSessionTiming());
        std::vector<std::uint8_t> image;
    };
} // namespace

// A front end that never set _mac_major (0, as a wizard or a test that forgot would leave it) still
// has the image paced, so the device loses nothing; the device comes back and the history says so.
TEST_F (UpgradeSessionTest, AWholeUpgradePacedByTheEngine)
{
    zelko::_mac_major = 0;
    const auto [entered, port] = enter ("K-Dorn");
    ASSERT_TRUE (entered.wasOk()) << entered.getErrorMessage();
    EXPECT_EQ (port, zelko::bootLoaderPortName);

    session->handler (zelko::Product::KDorn).openProgram (writeImage ("k_dorn_2.bin", 1500));
    Session::Outcome outcome;
    session->flash ("K-Dorn", [&outcome] (Session::Outcome o) { outcome = std::move (o); });
    session->waitUntilIdle();

    EXPECT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_TRUE (outcome.exchangeRan);
    EXPECT_TRUE (outcome.cameBack);
    EXPECT_EQ (outcome.describeReturn (zelko::Product::KDorn), "K-Dorn is back on \"K-Dorn\"");
    EXPECT_EQ (statuses, juce::StringArray ({ "Connecting...", "Erasing...", "Installing...", "Resetting...", "Waiting for K-Dorn..." }));

    const auto stats = VirtualDevices::bootLoader()->getStats();
    EXPECT_EQ (stats.blocksWritten, 3);
    EXPECT_EQ (stats.lostMessages, 0);
    EXPECT_GT (session->getHandler()->getPauseCount(), 0);
    EXPECT_EQ (zelko::_mac_major, zelko::macMajorOfThisSystem());

    const auto history = juce::StringArray::fromLines (dir.getChildFile ("upgrades.log").loadFileAsString().trim());
    // The attempt opened before the erase, then completed.
    ASSERT_EQ (history.size(), 2);
    const auto opening = juce::StringArray::fromTokens (history[0], "\t", {});
    const auto completing = juce::StringArray::fromTokens (history[1], "\t", {});
    ASSERT_EQ (completing.size(), 10) << history[1];
    EXPECT_EQ (opening[8], "started") << history[0];
    EXPECT_EQ (completing[3], "k_dorn_2.bin") << history[1];
    EXPECT_EQ (completing[8], "ok") << history[1];
    EXPECT_EQ (opening[9], completing[9]);
}

TEST_F (UpgradeSessionTest, TheWayIntoTheBootLoaderFailsWithTheUsersText)
{
    // No such port: nothing is sent.
    auto [result, port] = enter ("No such port");
    EXPECT_EQ (result.getErrorMessage(), "No such port: could not open device");
    EXPECT_TRUE (port.isEmpty());

    // A port that takes the request but never restarts into a boot loader.
    VirtualDevices::bus()->attach ("Silent", [] (const juce::MidiMessage&) {});
    std::tie (result, port) = enter ("Silent");
    EXPECT_EQ (result.getErrorMessage(), "No \"Zelko firmware upgrade\" ports appeared within 2 seconds");
    EXPECT_EQ (VirtualDevices::bootLoader()->getStats().connects, 0);
}

TEST_F (UpgradeSessionTest, ACancelIsRefusedWhileTheBootLoaderIsWritten)
{
    ASSERT_TRUE (enter ("K-Dorn").first.wasOk());
    auto& handler = session->handler (zelko::Product::KDorn);
    handler.openProgram (writeImage ("k_dorn_3.bin", 8 * 512));

    Session::Outcome outcome;
    session->flash ("K-Dorn", [&outcome] (Session::Outcome o) { outcome = std::move (o); });

    // The write takes a few hundred ms paced: catch it while it runs.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 20000;
    while (handler.getPhase() != zelko::BootLoaderHandler::Phase::writing && juce::Time::getMillisecondCounterHiRes() < until)
        juce::Thread::sleep (1);
    ASSERT_EQ (handler.getPhase(), zelko::BootLoaderHandler::Phase::writing);
    EXPECT_FALSE (session->tryCancel());
    EXPECT_FALSE (session->isCancelled());

    session->waitUntilIdle();
    EXPECT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_EQ (VirtualDevices::bootLoader()->getStats().blocksWritten, 8);

    // Once the exchange has ended, a cancel is taken.
    EXPECT_TRUE (session->tryCancel());
    EXPECT_TRUE (session->isCancelled());
}

TEST (UpgradeFlow, WhatMayBeUpgradedAndWhatTheUserIsTold)
{
    namespace Flow = zelko::UpgradeFlow;
    EXPECT_EQ (Flow::productOnPort ("K-Dorn"), 81);
    EXPECT_EQ (Flow::whyNotUpgradeable ("zelko FIRMWARE upgrade 2"), juce::String (Flow::Text::alreadyInUpgradeMode));
    EXPECT_EQ (Flow::whyNotUpgradeable ("Zelko firmware upgraded"), juce::String (Flow::Text::notUpgradeable));
    EXPECT_TRUE (Flow::isBootLoaderChoice ("USB Zelko Firmware Upgrade"));
    EXPECT_FALSE (Flow::isBootLoaderChoice ("K-Dorn"));
    EXPECT_TRUE (Flow::isFirmwareFileFor (juce::File ("/tmp/K_Dorn_7.BIN"), 81));
    EXPECT_FALSE (Flow::isFirmwareFileFor (juce::File ("/tmp/stelo_m_7.bin"), 81));
    EXPECT_EQ (Flow::Text::selectTheBootLoader(), "Please select the unit \"Zelko firmware upgrade\"");
}

TEST (UpgradeFlow, TimeLeft)
{
    const struct
    {
        std::uint64_t sent, total;
        double seconds;
        const char* text;
    } cases[] = {
        { 0, 1000, 5, "" },           // nothing sent yet: no rate
        { 100, 1000, 0, "" },
        { 500, 1000, 10, "0:10 left" },
        { 1000, 63487, 1, "1:02 left" }, // 62.487 s
        { 100, 63487, 10, "105:39 left" },
        { 1000, 1000, 30, "0:00 left" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (zelko::UpgradeFlow::timeLeft (c.sent, c.total, c.seconds), c.text) << c.sent << " " << c.seconds;
}

// With the names the Linux USB driver gives ("K-Dorn MIDI 1", "Zelko firmware upgrade MIDI 1"):
// the unit is found, restarted, written and found again under its port's full name.
TEST_F (UpgradeSessionTest, AWholeUpgradeUnderTheUsbDriversNames)
{
    VirtualDevices::Setup setup;
    setup.timing = BootLoaderDevice::Timing::fast();
    setup.usbNames = true;
    session.reset();
    ASSERT_TRUE (VirtualDevices::install (setup).wasOk());
    session = std::make_unique<Session> (Session::Callbacks {}, fastSessionTiming());
    session->setHistoryFile (dir.getChildFile ("upgrades.log"));
    ASSERT_EQ (MidiPorts::service().getOutputNames(), juce::StringArray ({ "K-Dorn MIDI 1" }));

    const auto [entered, port] = enter ("K-Dorn MIDI 1");
    ASSERT_TRUE (entered.wasOk()) << entered.getErrorMessage();
    EXPECT_EQ (port, "Zelko firmware upgrade MIDI 1");

    session->handler (zelko::Product::KDorn).openProgram (writeImage ("k_dorn_2.bin", 1500));
    Session::Outcome outcome;
    session->flash ("K-Dorn MIDI 1", [&outcome] (Session::Outcome o) { outcome = std::move (o); });
    session->waitUntilIdle();

    EXPECT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_EQ (outcome.describeReturn (zelko::Product::KDorn), "K-Dorn is back on \"K-Dorn MIDI 1\"");
    const auto flash = VirtualDevices::bootLoader()->getFlash();
    ASSERT_GE (flash.size(), image.size());
    EXPECT_TRUE (std::equal (image.begin(), image.end(), flash.begin()));
}
