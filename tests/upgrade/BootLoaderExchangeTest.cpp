#include "support/ScratchFolder.h"
#include "support/Waits.h"

#include "devices/VirtualDevices.h"
#include "upgrade/BootLoaderMessages.h"
#include "upgrade/BootLoaderHandler.h"
#include "upgrade/UpgradeFlow.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace
{
    using Handler = zelko::BootLoaderHandler;

    // Keeps the handler's reports in the order they came, so that a test can compare the whole
    // sequence once the exchange has ended.
    struct RecordingOwner : Handler::Owner
    {
        void setStatusText (const juce::String& text) override
        {
            statuses.add (text);
            statusAtMs.push_back (juce::Time::getMillisecondCounterHiRes());
        }
        void setProgress (double p) override { progress.push_back (p); }
        void setBytesSent (std::uint64_t, std::uint64_t) override { lastBytesSentMs = juce::Time::getMillisecondCounterHiRes(); }

        juce::StringArray statuses;
        std::vector<double> statusAtMs;
        std::vector<double> progress;
        double lastBytesSentMs = 0;
    };

    /** Slices of 2 ms: a budget of 180 slices runs out in 0.36 s. Paced, as every system but an
        old macOS is: the emulated boot loader loses what comes faster. */
    Handler::Timing fastTiming()
    {
        Handler::Timing t;
        t.sliceMs = 2;
        // Set outright rather than left to the system, so that results do not depend on the
        // machine the tests run on.
        t.pacing = Handler::Timing::Pacing::on;
        return t;
    }

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** The emulated boot loader in upgrade mode, a handler on its ports, and image files. */
    class BootLoaderExchange : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            // The handler goes first because it works on ports that belong to the devices removed
            // next. Tests that install several times keep the same order in their loops.
            handler.reset();
            VirtualDevices::uninstall();
            dir.deleteRecursively();
        }

        // Brings up the devices and a started handler; an empty fault means a boot loader that
        // behaves. A failed ASSERT in here leaves only this helper, not the test that called it.
        void installBootLoader (const juce::String& fault = {}, Handler::Timing timing = fastTiming(), int pid = 81,
                                BootLoaderDevice::Timing deviceTiming = BootLoaderDevice::Timing::fast())
        {
            ASSERT_TRUE (VirtualDevices::install (fault, deviceTiming).wasOk()) << fault;
            // As if the K-Dorn had restarted into its boot loader.
            VirtualDevices::kdorn()->detachPorts();
            VirtualDevices::bootLoader()->attachPorts();
            handler = std::make_unique<Handler> (&owner, pid, timing);
            // Looks the ports up by name, so it has to follow attachPorts().
            handler->start (zelko::bootLoaderPortName);
            ASSERT_TRUE (handler->hasInput() && handler->hasOutput());
        }

        std::vector<std::uint8_t> makeImage (size_t size)
        {
            std::vector<std::uint8_t> bytes (size);
            // The fixed seed gives the same bytes in each run, so a failure can be repeated.
            juce::Random random (4711);
            for (auto& b : bytes)
                b = (std::uint8_t) random.nextInt (256);
            return bytes;
        }

        juce::File writeImage (const std::vector<std::uint8_t>& bytes)
        {
            // Picks an unused name, so a test that writes several images does not overwrite an
            // earlier one.
            auto file = dir.getNonexistentChildFile ("image", ".bin");
            file.replaceWithData (bytes.data(), bytes.size());
            return file;
        }

        /** Flashes an image of `size` random bytes and returns the result. */
        juce::Result flash (size_t size)
        {
            // Kept in the fixture so that the test can compare the device's flash with what was
            // sent.
            image = makeImage (size);
            handler->openProgram (writeImage (image));
            return handler->sendProgram();
        }

        BootLoaderDevice& device() { return *VirtualDevices::bootLoader(); }

        juce::File dir = makeScratchFolder ("bootloader");
        RecordingOwner owner;
        std::unique_ptr<Handler> handler;
        std::vector<std::uint8_t> image;
    };
} // namespace

// Against the emulated boot loader, as strict and as slow as a device: what it takes is what was
// sent. The largest image is the simulated clock's (ExchangeClock), and the device's through lumo.
TEST_F (BootLoaderExchange, AnImageIsWrittenAndTheDeviceComesBack)
{
    constexpr size_t size = 3 * 512 - 1;
    installBootLoader();
    ASSERT_TRUE (flash (size).wasOk());

    const auto stats = device().getStats();
    EXPECT_EQ (stats.connects, 1);
    EXPECT_EQ (stats.erases, 1);
    EXPECT_EQ (stats.blocksWritten, 3);
    EXPECT_EQ (stats.resets, 1);
    EXPECT_EQ (stats.badPackets, 0);
    EXPECT_EQ (stats.ignoredPackets, 0);
    EXPECT_EQ (stats.lostMessages, 0);
    EXPECT_EQ (stats.lastEraseCode, 0x70);

    // The last block is padded with zeros past the image.
    auto expected = image;
    expected.push_back (0x00);
    EXPECT_TRUE (device().getFlash() == expected);

    EXPECT_EQ (owner.statuses, juce::StringArray ({ "Connecting...", "Erasing...", "Installing...", "Resetting..." }));
    ASSERT_FALSE (owner.progress.empty());
    EXPECT_DOUBLE_EQ (owner.progress.front(), 0.8);
    EXPECT_DOUBLE_EQ (owner.progress.back(), 0.8 + 0.2 * 1536.0 / 1538.0);
    EXPECT_TRUE (std::is_sorted (owner.progress.begin(), owner.progress.end()));
    // Within each block too: every 64 bytes sent, then the block's answer.
    EXPECT_EQ (owner.progress.size(), 3u + 3u * (8u + 1u));
    EXPECT_GE (handler->getMinPauseGapMs(), 1.0);

    // After its reset the device leaves the boot loader and is a K-Dorn again.
    EXPECT_TRUE (waitOffMessageThread ([this] { return ! device().isAttached(); }));
    EXPECT_TRUE (VirtualDevices::kdorn()->isAttached());
}

TEST_F (BootLoaderExchange, BlockBoundaries)
{
    installBootLoader();
    // Exactly one block, so nothing is padded and the flash equals the image.
    ASSERT_TRUE (flash (512).wasOk());
    EXPECT_EQ (device().getStats().blocksWritten, 1);
    EXPECT_TRUE (device().getFlash() == image);

    // Once the device is back in normal operation, power it into its boot loader again.
    ASSERT_TRUE (waitOffMessageThread ([this] { return ! device().isAttached(); }));
    VirtualDevices::bootLoader()->attachPorts();
    // The ports went away when the device left its boot loader, so the handler has to open them
    // again.
    handler->start (zelko::bootLoaderPortName);
    ASSERT_TRUE (flash (513).wasOk());
    // The counter runs on over both uploads: one block for 512 bytes, then two for 513. The flash,
    // in contrast, holds only the second image, whose last block is one image byte and 511 zeros.
    EXPECT_EQ (device().getStats().blocksWritten, 1 + 2);
    const auto written = device().getFlash();
    ASSERT_EQ (written.size(), 1024u);
    EXPECT_TRUE (std::equal (image.begin(), image.end(), written.begin()));
    EXPECT_TRUE (std::all_of (written.begin() + 513, written.end(), [] (auto b) { return b == 0; }));
}

TEST_F (BootLoaderExchange, ImagesOfWrongSizeAreRefusedBeforeAnythingIsSent)
{
    installBootLoader();

    // The sizes lie just outside the accepted range, 511 below 512 and 63488 above 63487, along
    // with an empty file and one far too large.
    for (size_t size : { (size_t) 0, (size_t) 511, (size_t) 63488, (size_t) 300000 })
    {
        SCOPED_TRACE ((int) size);
        EXPECT_EQ (flash (size).getErrorMessage(), "Firmware Error!");
    }

    // A file larger than any image is not read whole.
    EXPECT_EQ (handler->getProgramSize(), 63488u);

    // A failed open also drops the program loaded before; otherwise the earlier image could be
    // sent in place of the missing one.
    handler->openProgram (dir.getChildFile ("missing.bin"));
    EXPECT_EQ (handler->getProgramSize(), 0u);
    EXPECT_EQ (handler->sendProgram().getErrorMessage(), "Firmware Error!");

    handler->openProgram (dir);
    EXPECT_EQ (handler->getProgramSize(), 0u);

    EXPECT_EQ (device().getStats().connects, 0);
    EXPECT_TRUE (owner.statuses.isEmpty());
}

TEST_F (BootLoaderExchange, PortsMustBeOpen)
{
    installBootLoader();
    // A size the handler accepts, so that the errors below can only come from the ports.
    image = makeImage (1000);
    handler->openProgram (writeImage (image));

    // An unknown name also gives up the input opened earlier, so nothing goes on over the old
    // port.
    handler->start ("No such port");
    EXPECT_FALSE (handler->hasInput());
    EXPECT_EQ (handler->sendProgram().getErrorMessage(), "No MIDI input device is open");

    // A port the program can only listen to.
    VirtualDevices::bus()->attach ("Listen only", {}, false, true);
    handler->start ("Listen only");
    EXPECT_TRUE (handler->hasInput());
    EXPECT_EQ (handler->sendProgram().getErrorMessage(), "No MIDI output device is open");
}

TEST_F (BootLoaderExchange, FaultsOfTheBootLoader)
{
    const juce::String restartText = "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect";
    const struct
    {
        const char* fault;
        juce::String result; // empty: success
        const char* lastStatus;
        size_t size = 512;   // the blocks a fault needs, no more: the device takes them at its pace
    } cases[] = {
        { "silent-connect", "Could not connect to hardware", "Connecting..." },
        { "silent-erase", "Could not erase existing firmware", "Erasing..." },
        { "silent-block:2", "Could not write new firmware", "Installing...", 1500 },
        { "vanish-block:1", zelko::UpgradeFlow::Text::disconnectedDuringUpgrade (81), "Installing...", 1024 },
        { "restart-needed", restartText, "Resetting..." },
        { "silent-reset", {}, "Resetting..." },
        { "late:100", {}, "Resetting..." },     // within a budget of 360 ms
        { "late:600", "Could not connect to hardware", "Connecting..." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault);
        owner = {};
        installBootLoader (c.fault);
        const auto result = flash (c.size);
        EXPECT_EQ (result.getErrorMessage(), c.result);
        EXPECT_EQ (owner.statuses[owner.statuses.size() - 1], c.lastStatus);
        handler.reset();
        VirtualDevices::uninstall();
    }
}

// A unit pulled out mid-write is told from a silent one by its port leaving the system's list,
// within about a second, not once the block's budget (six seconds at the real timing) has run out.
TEST_F (BootLoaderExchange, UnitPulledOutMidWriteIsNoticedAtOnce)
{
    auto timing = Handler::Timing {};
    timing.pacing = Handler::Timing::Pacing::on;
    installBootLoader ("vanish-block:3", timing);
    const auto result = flash (4000);
    const auto endedMs = nowMs();
    EXPECT_EQ (result.getErrorMessage(), zelko::UpgradeFlow::Text::disconnectedDuringUpgrade (81));
    EXPECT_EQ (device().getStats().blocksWritten, 3);
    EXPECT_LT (endedMs - owner.lastBytesSentMs, 1500.0) << "noticed only after the block's budget";
}

// A cancel is accepted or refused in one step with the phase: once accepted, no erase or block
// packet leaves; refused while the boot loader is being erased or written.
TEST_F (BootLoaderExchange, CancelIsRefusedDuringEraseAndWriteAndStopsEverythingElse)
{
    using Phase = Handler::Phase;
    const struct
    {
        Phase phase;
        const char* fault;
        bool accepted;
    } cases[] = {
        { Phase::connecting, "late:300", true },
        { Phase::erasing, "", false },
        { Phase::writing, "", false },
        { Phase::resetting, "silent-reset", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.phase);
        auto deviceTiming = BootLoaderDevice::Timing::fast();
        deviceTiming.eraseMs = 300;
        installBootLoader (c.fault, fastTiming(), 81, deviceTiming);
        image = makeImage (2 * 512);
        handler->openProgram (writeImage (image));

        std::atomic<bool> ended { false };
        juce::Result result = juce::Result::ok();
        std::thread exchange ([&]
        {
            result = handler->sendProgram();
            ended = true;
        });

        bool accepted = false, reached = false;
        for (const auto until = nowMs() + 20000; ! ended && nowMs() < until;)
        {
            if (handler->getPhase() == c.phase)
            {
                reached = true;
                accepted = handler->tryCancel();
                break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        exchange.join();

        EXPECT_TRUE (reached);
        EXPECT_EQ (accepted, c.accepted);
        const auto stats = device().getStats();
        if (c.accepted)
        {
            EXPECT_EQ (result.getErrorMessage(), "Cancelled");
            if (c.phase == Phase::connecting)
            {
                EXPECT_EQ (stats.erases, 0);
                EXPECT_EQ (stats.blocksWritten, 0);
            }
        }
        else
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (stats.blocksWritten, 2);
        }
        handler.reset();
        VirtualDevices::uninstall();
    }
}

TEST_F (BootLoaderExchange, AnotherProductsEraseCodeIsIgnored)
{
    // The K-Dorn's boot loader erases with 0x70; product 94's 0x71 is not its own.
    installBootLoader ({}, fastTiming(), 94);
    EXPECT_EQ (flash (512).getErrorMessage(), "Could not erase existing firmware");
    EXPECT_EQ (device().getStats().erases, 0);
    // The device counts the foreign erase but does not answer, so the handler fails only once its
    // wait for the erase has run out.
    EXPECT_EQ (device().getStats().ignoredPackets, 1);
}

TEST_F (BootLoaderExchange, CancelEndsAWaitAtOnce)
{
    // Uses the default timing on purpose: with the fast one the wait would be over in 0.36 s, too
    // soon to tell a cancel from a timeout.
    installBootLoader ("silent-connect", Handler::Timing {});
    image = makeImage (1000);
    handler->openProgram (writeImage (image));

    std::thread canceller ([this]
    {
        // Gives sendProgram() time to be waiting for the connect answer, so that the cancel has to
        // wake it.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        handler->cancel();
    });
    const auto start = nowMs();
    EXPECT_FALSE (handler->sendProgram().wasOk());
    canceller.join();
    EXPECT_LT (nowMs() - start, 3000) << "the wait of 5.9 s ran on";
    EXPECT_TRUE (handler->isCancelled());
}

TEST_F (BootLoaderExchange, AnUnpacedUploadLosesMessagesAndFails)
{
    auto timing = fastTiming();
    timing.pacing = Handler::Timing::Pacing::off;
    installBootLoader ({}, timing);

    // A command packet fits the device's buffer; a block does not.
    EXPECT_EQ (flash (1024).getErrorMessage(), "Could not write new firmware");
    // Confirms that the losses come from leaving out the pauses. The one erase counted below shows
    // that the short packets got through, and the zero blocks that the first long one did not.
    EXPECT_EQ (handler->getPauseCount(), 0);
    const auto stats = device().getStats();
    EXPECT_EQ (stats.erases, 1);
    EXPECT_EQ (stats.blocksWritten, 0);
    EXPECT_GT (stats.lostMessages, 0);
}

// Whatever a front end left in _mac_major (nothing, or an old macOS's), the exchange is paced as
// this system needs: the engine decides, so none can start one unpaced.
TEST_F (BootLoaderExchange, TheEnginePacesAsTheSystemNeeds)
{
    EXPECT_GE (zelko::macMajorOfThisSystem(), 15);

    auto timing = fastTiming();
    timing.pacing = Handler::Timing::Pacing::bySystem;
    for (int macMajor : { 0, 14 })
    {
        SCOPED_TRACE (macMajor);
        installBootLoader ({}, timing);
        // Set after the handler is built and started, so the engine has to replace it when the
        // program is opened or sent.
        zelko::_mac_major = macMajor;
        const auto result = flash (1024);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        // Half of 1113, rounded up, is 557 pauses. The 2 * 530 stand for the two write packets
        // that 1024 bytes need.
        EXPECT_EQ (handler->getPauseCount(), (17 + 18 + 2 * 530 + 18 + 1) / 2);
        EXPECT_GE (handler->getMinPauseGapMs(), 1.0);
        EXPECT_EQ (zelko::_mac_major, zelko::macMajorOfThisSystem());
        EXPECT_EQ (device().getStats().lostMessages, 0);
        handler.reset();
        VirtualDevices::uninstall();
    }
    // A global that later tests in the same process would otherwise inherit.
    zelko::_mac_major = 0;
}

TEST_F (BootLoaderExchange, SilentResetSucceedsAfterTheFullBudget)
{
    auto timing = Handler::Timing {};
    timing.pacing = Handler::Timing::Pacing::on;
    installBootLoader ("silent-reset", timing);
    image = makeImage (512);
    handler->openProgram (writeImage (image));

    const auto start = nowMs();
    EXPECT_TRUE (handler->sendProgram().wasOk());
    const double elapsed = nowMs() - start;

    // Never before the budget's end; its exact length is the simulated clock's to check.
    EXPECT_GE (elapsed, 180 * 33);
    EXPECT_EQ (owner.statuses, juce::StringArray ({ "Connecting...", "Erasing...", "Installing...", "Resetting..." }));
    // The reset did reach the device; only its answer was held back.
    EXPECT_EQ (device().getStats().resets, 1);
}
