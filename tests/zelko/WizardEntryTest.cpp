/*
 * Opens the wizard through runWizardDialogModal instead of building the panel directly. The call
 * is modal, so a test queues its answers in prompts first: the wizard's dialog takes a lambda,
 * which receives the wizard's component, presses its step buttons and returns the dialog's result.
 * Prompts raised by those steps take the answers queued after it. Once the call has returned, the
 * checks rely on the recorded prompts, the emulated devices and whatever the lambda copied out.
 */
#include "WizardFixture.h"

using namespace wizard;

namespace
{
    // The cast is to a reference, so content of another type throws std::bad_cast instead of
    // giving a null pointer.
    zelko::FirmwareUpgradeComponent& wizardIn (juce::Component& content)
    {
        return dynamic_cast<zelko::FirmwareUpgradeComponent&> (content);
    }

    // Calls buttonClicked directly, which a disabled button would not prevent, so the enabled
    // check has to come first. The step's work may go on after that call, hence the message loop
    // runs until isBusy() is false. A failed ASSERT leaves this helper, not the test that called
    // it.
    void press (zelko::FirmwareUpgradeComponent& wizard, int index)
    {
        const MessageThreadWatchdog::Watch watch ("step " + std::to_string (index + 1));
        ASSERT_TRUE (wizard.getButton (index).isEnabled()) << index;
        wizard.buttonClicked (&wizard.getButton (index));
        ASSERT_TRUE (runUntil ([&wizard] { return ! wizard.isBusy(); })) << "step " << index + 1 << " did not end";
    }
} // namespace

TEST_F (WizardTest, DecliningTheHubWarningOpensNothing)
{
    // No dialog answer is queued: declining has to end the call with 0, and the single recorded
    // prompt shows that no wizard dialog followed.
    prompts.okCancelAnswers.push_back (false);
    EXPECT_EQ (zelko::FirmwareUpgrade::runWizardDialogModal (81, nullptr, true, true), 0);

    ASSERT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (prompts.last().what, ScriptedPrompts::What::okCancel);
    EXPECT_EQ (prompts.last().kind, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (prompts.last().title, "Firmware Upgrader about to start");
    EXPECT_EQ (prompts.last().text,
               "\n* IMPORTANT WARNING! *\n\nFAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!\n\n"
               "- Connect ONLY the device you want to update\n- Make sure the power supply is connected (if any)\n"
               "- Connect device directly to computer (no hub)\n- Do not touch device during firmware update");
}

TEST_F (WizardTest, EachOpeningStartsAFreshWizard)
{
    // Without the warning the wizard opens at once; test mode switched on in one run is off in the next.
    juce::Point<int> size;
    // Starts as true so that the check below fails if the second dialog's answer never runs.
    bool testModeAtOpening = true;
    juce::String buttonText;

    // The lambda's return value becomes the result of the modal call, here 7.
    prompts.dialogAnswers.push_back ([&] (juce::Component& c)
                                     {
                                         size = { c.getWidth(), c.getHeight() };
                                         buttonText = wizardIn (c).getButton (3).getButtonText();
                                         wizardIn (c).keyPressed (juce::KeyPress ('T'));
                                         return 7;
                                     });
    EXPECT_EQ (zelko::FirmwareUpgrade::runWizardDialogModal (81, nullptr, false, false), 7);
    EXPECT_TRUE (zelko::bTest);
    EXPECT_EQ (size, juce::Point<int> (514, 491));
    EXPECT_EQ (buttonText, "Load File");

    prompts.dialogAnswers.push_back ([&] (juce::Component&)
                                     {
                                         testModeAtOpening = zelko::bTest;
                                         return 0;
                                     });
    // This opening shows the warning first, so the recorded prompts add up to three: dialog,
    // warning, dialog.
    prompts.okCancelAnswers.push_back (true);
    EXPECT_EQ (zelko::FirmwareUpgrade::runWizardDialogModal (81, nullptr, true, true), 0);
    EXPECT_FALSE (testModeAtOpening);

    ASSERT_EQ (prompts.shown.size(), 3u);
    EXPECT_EQ (prompts.shown[0].what, ScriptedPrompts::What::dialog);
    EXPECT_EQ (prompts.shown[0].title, "Firmware Upgrade");
    EXPECT_EQ (prompts.shown[1].what, ScriptedPrompts::What::okCancel);
    EXPECT_EQ (prompts.shown[2].title, "Firmware Upgrade");
}

// With the real pauses and time-outs: the whole server path, opened as the editor's button opens it.
TEST_F (WizardTest, TheEditorsEntryPointUpgradesWithTheRealTiming)
{
    installDevices ({}, BootLoaderDevice::Timing::realistic());
    const auto image = makeImage (3000, 99);
    serveFirmware (image);

    juce::String statusAfterUpgrade;
    // The order of the dialog answers matters: the wizard's own dialog takes the first, and while
    // it is open step 1 takes the port, step 3 the boot loader and step 4 the okay.
    prompts.okCancelAnswers.push_back (true);
    prompts.dialogAnswers.push_back ([&] (juce::Component& c)
                                     {
                                         auto& wizard = wizardIn (c);
                                         for (int step = 0; step < 5; ++step)
                                             press (wizard, step);
                                         statusAfterUpgrade = wizard.getStatusText();
                                         return 0;
                                     });
    prompts.dialogAnswers.push_back (pickPort (KDornDevice::portName));
    prompts.dialogAnswers.push_back (pickBootLoader());
    prompts.dialogAnswers.push_back (okay());

    const auto started = nowMs();
    {
        const MessageThreadWatchdog::Watch watch ("the wizard's dialog");
        EXPECT_EQ (zelko::FirmwareUpgrade::runWizardDialogModal (81, nullptr, true, true), 0);
    }
    const auto seconds = (nowMs() - started) / 1000.0;
    std::cout << "wizard from Connect to the end of Upgrade: " << seconds << " s" << std::endl;

    EXPECT_EQ (boxes(), juce::StringArray (upgraded));
    EXPECT_TRUE (flashHolds (image));
    EXPECT_EQ (statusAfterUpgrade, "K-Dorn is back on \"K-Dorn\"");
    EXPECT_EQ (VirtualDevices::bootLoader()->getStats().resets, 1) << "the close-down reset a device no longer in its boot loader";
    // The terms add up to 4.15 s. The last four are the pauses of 800, 600, 300 and 600 ms that
    // end step 5. It is a lower bound, so a slow machine cannot fail it, but skipped pauses can.
    EXPECT_GE (seconds, 1.35 + 0.5 + 0.8 + 0.6 + 0.3 + 0.6);
}

// Closing the wizard brings a device back from its boot loader with a lone reset packet: after
// step 3 (no connect ever sent). The wizard's own test closes after an upgrade that failed.
TEST_F (WizardTest, ClosingTheWizardBringsADeviceBackFromItsBootLoader)
{
    installDevices();
    prompts.dialogAnswers.push_back ([&] (juce::Component& c)
                                     {
                                         auto& wizard = wizardIn (c);
                                         // Stops after index 2, with the device in its boot loader
                                         // and no firmware chosen, so the single reset counted
                                         // below has to come from the close-down.
                                         for (int step = 0; step < 3; ++step)
                                             press (wizard, step);
                                         EXPECT_TRUE (VirtualDevices::bootLoader()->isAttached());
                                         return 0;
                                     });
    prompts.dialogAnswers.push_back (pickPort (KDornDevice::portName));
    prompts.dialogAnswers.push_back (pickBootLoader());

    {
        const MessageThreadWatchdog::Watch watch ("the wizard's dialog");
        zelko::FirmwareUpgrade::runWizardDialogModal (81, nullptr, false, false);
    }

    EXPECT_TRUE (boxes().isEmpty());
    // Waits for the boot loader to go before counting resets, then for the K-Dorn to return,
    // because the device restarts in its own time.
    EXPECT_TRUE (VirtualDevices::bootLoader()->waitUntilAttached (false, eventDeadlineMs));
    EXPECT_EQ (VirtualDevices::bootLoader()->getStats().resets, 1);
    EXPECT_TRUE (waitFor ([] { return VirtualDevices::kdorn()->isAttached(); }));
    EXPECT_FALSE (MidiPorts::service().getOutputNames().contains (zelko::bootLoaderPortName));
}
