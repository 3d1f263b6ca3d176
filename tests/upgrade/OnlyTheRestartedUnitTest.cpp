// Two K-Dorns, the second stuck in its boot loader: the way into the boot loader uses only the
// port that appeared after the request, and the stuck unit is never written to.

#include "support/ScratchFolder.h"

#include "devices/VirtualDevices.h"
#include "upgrade/BootLoaderMessages.h"
#include "upgrade/UpgradeFlow.h"
#include "upgrade/UpgradeSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <memory>

namespace
{
    using Session = zelko::UpgradeSession;

    class OnlyTheRestartedUnit : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            VirtualDevices::Setup setup;
            setup.units = 2;
            setup.stuck = 2;
            setup.timing = BootLoaderDevice::Timing::fast();
            ASSERT_TRUE (VirtualDevices::install (setup).wasOk());
            ASSERT_TRUE (VirtualDevices::bootLoader (2)->isAttached());

            Session::Callbacks callbacks;
            callbacks.resetAfterFailure = [this] (int ports) { resetPorts = ports; };
            session = std::make_unique<Session> (callbacks, Session::Timing::fast());
            session->setHistoryFile (dir.getChildFile ("upgrades.log"));
        }

        void TearDown() override
        {
            session.reset();
            VirtualDevices::uninstall();
            dir.deleteRecursively();
        }

        std::pair<juce::Result, juce::String> enter (const juce::String& port, std::function<void()> restarted = {})
        {
            std::pair<juce::Result, juce::String> got { juce::Result::ok(), {} };
            Session::Entering entering;
            entering.restarted = std::move (restarted);
            entering.done = [&got] (juce::Result r, juce::String p) { got = { r, p }; };
            session->enterBootLoader (port, zelko::Product::KDorn, std::move (entering));
            session->waitUntilIdle();
            return got;
        }

        /** Nothing but resets may reach the stuck unit. */
        static void expectUntouched (const BootLoaderDevice::Stats& s)
        {
            EXPECT_EQ (s.connects, 0);
            EXPECT_EQ (s.erases, 0);
            EXPECT_EQ (s.blocksWritten, 0);
            EXPECT_EQ (s.ignoredPackets, 0);
            EXPECT_EQ (s.badPackets, 0);
        }

        juce::File dir = makeScratchFolder ("restarted");
        std::unique_ptr<Session> session;
        std::atomic<int> resetPorts { -1 };
    };
} // namespace

TEST_F (OnlyTheRestartedUnit, EveryBlockGoesToTheNewBootLoaderAndNoneToTheStuckOne)
{
    // The stuck unit's boot loader is listed first: a first-found choice would take it.
    ASSERT_EQ (MidiPorts::service().getInputNames(), juce::StringArray ({ "K-Dorn", "Zelko firmware upgrade" }));

    const auto [entered, port] = enter ("K-Dorn");
    ASSERT_TRUE (entered.wasOk()) << entered.getErrorMessage();
    EXPECT_EQ (port, "Zelko firmware upgrade (2)");

    const auto image = dir.getChildFile ("k_dorn_2.bin");
    juce::MemoryBlock bytes (5 * 512 + 7);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) (i * 31 + 5);
    image.replaceWithData (bytes.getData(), bytes.getSize());
    session->handler (zelko::Product::KDorn).openProgram (image);

    Session::Outcome outcome;
    session->flash ("K-Dorn", [&outcome] (Session::Outcome o) { outcome = std::move (o); });
    session->waitUntilIdle();
    ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_TRUE (outcome.cameBack);

    EXPECT_EQ (VirtualDevices::bootLoader (1)->getStats().blocksWritten, 6);
    const auto flash = VirtualDevices::bootLoader (1)->getFlash();
    ASSERT_GE (flash.size(), bytes.getSize());
    EXPECT_TRUE (std::equal (flash.begin(), flash.begin() + (std::ptrdiff_t) bytes.getSize(), (const std::uint8_t*) bytes.getData()));

    expectUntouched (VirtualDevices::bootLoader (2)->getStats());
    EXPECT_EQ (VirtualDevices::bootLoader (2)->getStats().resets, 0);
    EXPECT_TRUE (VirtualDevices::bootLoader (2)->hasBrokenFirmware());
    EXPECT_EQ (resetPorts, -1);
}

// Where the session cannot tell which boot loader is the device's, it stops, naming the ports, and
// resets what may have been left in a boot loader only when something appeared.
TEST_F (OnlyTheRestartedUnit, WhereItCannotTellItStopsNamingThePorts)
{
    // A port that takes the request and never restarts: only the stuck unit's boot loader is there.
    VirtualDevices::bus()->attach ("Silent", [] (const juce::MidiMessage&) {});
    auto [result, port] = enter ("Silent");
    EXPECT_EQ (result.getErrorMessage(), "No \"Zelko firmware upgrade\" ports appeared within 1 seconds; \"Zelko firmware upgrade\" "
                                         "was in its boot loader before the request: it belongs to another unit");
    EXPECT_TRUE (port.isEmpty());
    EXPECT_EQ (resetPorts, -1);
    expectUntouched (VirtualDevices::bootLoader (2)->getStats());

    // Two boot loaders appear at once after the request.
    std::tie (result, port) = enter ("K-Dorn", []
    {
        for (int i = 0; i < 2; ++i)
            VirtualDevices::bus()->attach (zelko::bootLoaderPortName, [] (const juce::MidiMessage&) {});
    });
    // (The K-Dorn's own may have shown by then, as a fourth.)
    EXPECT_TRUE (result.getErrorMessage().startsWith ("Several boot loaders appeared after the request (\"Zelko firmware upgrade (2)\", "
                                                      "\"Zelko firmware upgrade (3)\""));
    EXPECT_TRUE (result.getErrorMessage().endsWith ("): cannot tell which is the device's")) << result.getErrorMessage();
    EXPECT_GE (resetPorts, 3); // the stuck unit's, the two new ones and maybe the K-Dorn's own by then
    expectUntouched (VirtualDevices::bootLoader (2)->getStats());
    expectUntouched (VirtualDevices::bootLoader (1)->getStats());
}

// The wizard's way: the user's choice is opened by the session, which refuses the stuck unit's port.
TEST_F (OnlyTheRestartedUnit, AChosenPortThatWasThereBeforeIsRefused)
{
    std::vector<std::pair<juce::Result, juce::String>> opened;
    std::optional<Session::BootLoaderChoice> choice;
    Session::Entering entering;
    entering.choose = [&choice] (Session::BootLoaderChoice c) { choice = c; };
    entering.done = [&opened] (juce::Result r, juce::String p) { opened.emplace_back (r, p); };
    session->enterBootLoader ("K-Dorn", zelko::Product::KDorn, std::move (entering));
    session->waitUntilIdle();
    ASSERT_TRUE (choice.has_value());
    ASSERT_TRUE (VirtualDevices::bootLoader (1)->waitUntilAttached (true, 5000));

    const auto ports = choice->watch.portsNow();
    EXPECT_EQ (ports.appeared, juce::StringArray ("Zelko firmware upgrade (2)"));
    EXPECT_EQ (ports.before, juce::StringArray ("Zelko firmware upgrade"));

    choice->use ("Zelko firmware upgrade");
    choice->use ("Zelko firmware upgrade (2)");
    session->waitUntilIdle();
    ASSERT_EQ (opened.size(), 2u);
    EXPECT_EQ (opened[0].first.getErrorMessage(),
               "\"Zelko firmware upgrade\" was in its boot loader before the request: it belongs to another unit");
    EXPECT_TRUE (opened[1].first.wasOk()) << opened[1].first.getErrorMessage();
    EXPECT_TRUE (session->getHandler()->hasInput() && session->getHandler()->hasOutput());
}
