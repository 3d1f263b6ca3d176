// The whole wizard with its real pauses under the message-thread watchdog (the fixture's): every
// wait of a step is a timed continuation or the worker's, never the message thread's.

#include "WizardFixture.h"

using namespace wizard;

TEST_F (WizardTest, WithItsRealPausesNoStepHoldsTheMessageThread)
{
    installDevices();
    auto timing = fastTiming();
    timing.sleepScale = 1;
    openWizard (81, false, timing);

    // Step 1 polls for a port once a second until the device is plugged in.
    VirtualDevices::kdorn()->detachPorts();
    prompts.dialogAnswers.push_back (pickPort (KDornDevice::portName));
    {
        const MessageThreadWatchdog::Watch watch ("step 1");
        clickOnly (0);
        ASSERT_TRUE (runUntil ([this] { return host.titles.contains ("Firmware Upgrade: (1)"); }));
        VirtualDevices::kdorn()->attachPorts();
        ASSERT_TRUE (runUntil ([this] { return ! panel->isBusy(); }));
    }
    EXPECT_EQ (panel->getSelectedDeviceName(), KDornDevice::portName);

    click (1); // the request, and 1350 ms for the restart
    prompts.dialogAnswers.push_back (pickBootLoader());
    click (2); // 500 ms, then the chooser
    EXPECT_EQ (panel->getBootLoaderPortName(), zelko::bootLoaderPortName);

    prompts.fileAnswers.push_back (writeFile ("k_dorn_2.bin", makeImage (1200)));
    click (3);
    click (4); // the exchange, then 800, 600, 300 and 600 ms
    EXPECT_EQ (boxes(), juce::StringArray ("Firmware Upgrade Success|Your firmware has been upgraded!"));

    // The close-down's resets, as the dialog runs them.
    bool closed = false;
    {
        const MessageThreadWatchdog::Watch watch ("the close-down");
        panel->closeDown ([&closed] { closed = true; });
        EXPECT_TRUE (runUntil ([&closed] { return closed; }));
    }
    closeWizard();
    std::cout << "longest wait of a heartbeat: " << watchdog.longestWaitMs() << " ms" << std::endl;
}
