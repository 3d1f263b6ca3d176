/*
 * Drives a wizard panel step by step against emulated devices, a loopback server and scripted
 * prompts. A test queues the answers a step will ask for, presses the step's button or calls its
 * method through the fixture, and lets the message loop run until the panel is no longer busy. It
 * then compares the step index, the pattern of enabled buttons, the message boxes and what the
 * boot loader received. Tests that loop over cases open and close a wizard for each case, while
 * the host window, the prompts and the global test-mode flag carry over and are reset by hand
 * where they matter.
 */
#include "WizardFixture.h"

using namespace wizard;

namespace
{
    // Written as boxes() joins a title and a text, and compared character by character with what
    // the wizard shows.
    const char* const downloadFailed = "Firmware Donwload|Could not download firmware file";
} // namespace

// Follows one image through all five steps: catalogue, download, the handler's memory, the boot
// loader's flash. The checks after each click pin down the state that the next step starts from.
TEST_F (WizardTest, ServerPathUpgradesTheDevice)
{
    installDevices();
    const auto image = makeImage (1500);
    serveFirmware (image);
    openWizard (81, true);

    // One character for each step button, in the order C, E, A, F, U, with "-" for a disabled one.
    // "CE---" further down thus means that steps 1 and 2 can be pressed.
    EXPECT_EQ (enabledButtons (*panel), "C----");
    EXPECT_EQ (panel->getButton (3).getButtonText(), "Select Version");

    prompts.dialogAnswers.push_back (pickPort (KDornDevice::portName));
    click (0);
    EXPECT_EQ (prompts.last().title, "Choose Your Zelko Device");
    EXPECT_EQ (host.getName(), "Firmware Upgrade: K-Dorn");
    EXPECT_EQ (panel->getSelectedDeviceName(), "K-Dorn");
    EXPECT_EQ (enabledButtons (*panel), "CE---");
    // The bar moves by a fifth for each finished step: index 0 gives 0.2, index 1 gives 0.4, and
    // so on to 0.8 after index 3.
    EXPECT_DOUBLE_EQ (panel->getProgress(), 0.2);

    click (1);
    EXPECT_EQ (enabledButtons (*panel), "CEA--");
    EXPECT_DOUBLE_EQ (panel->getProgress(), 0.4);
    EXPECT_TRUE (waitFor ([] { return VirtualDevices::bootLoader()->isAttached(); })) << "the K-Dorn did not restart";

    prompts.dialogAnswers.push_back (pickBootLoader());
    click (2);
    EXPECT_EQ (panel->getBootLoaderPortName(), zelko::bootLoaderPortName);
    EXPECT_EQ (enabledButtons (*panel), "-EAF-");
    EXPECT_DOUBLE_EQ (panel->getProgress(), 0.6);

    prompts.dialogAnswers.push_back (okay());
    click (3);
    EXPECT_EQ (prompts.last().title, "Firmware Version");
    EXPECT_EQ (server.countRequests ("kdorn/k_dorn_2.1.bin"), 1);
    // The image has to be in the handler's memory by now, because the downloaded file is already
    // deleted when the step ends and step 5 writes from the handler.
    EXPECT_EQ (panel->getMidiHandler()->getProgramSize(), image.size());
    EXPECT_FALSE (panel->getFirmwareFile().exists()) << "the downloaded file outlived the step";
    EXPECT_EQ (enabledButtons (*panel), "--AFU");
    EXPECT_DOUBLE_EQ (panel->getProgress(), 0.8);

    click (4);
    EXPECT_EQ (boxes(), juce::StringArray (upgraded));
    EXPECT_TRUE (flashHolds (image));
    EXPECT_EQ (VirtualDevices::bootLoader()->getStats().badPackets, 0);

    // Back at the start, with the device names forgotten and the image kept.
    EXPECT_EQ (enabledButtons (*panel), "C----");
    // -1 stands for no step done, the state of a newly opened wizard; the index of a finished step
    // runs from 0.
    EXPECT_EQ (panel->getStepIndex(), -1);
    EXPECT_DOUBLE_EQ (panel->getProgress(), 0.0);
    EXPECT_TRUE (panel->getSelectedDeviceName().isEmpty());
    EXPECT_TRUE (panel->getBootLoaderPortName().isEmpty());
    EXPECT_EQ (panel->getStatusText(), "K-Dorn is back on \"K-Dorn\"");
    EXPECT_EQ (panel->getMidiHandler()->getProgramSize(), image.size());
    EXPECT_TRUE (waitFor ([] { return VirtualDevices::kdorn()->isAttached(); }));
}

TEST_F (WizardTest, LocalFilePathUpgradesTheDevice)
{
    installDevices();
    openWizard (81, false);
    EXPECT_EQ (panel->getButton (3).getButtonText(), "Load File");

    connectToBootLoader();

    const auto image = makeImage (2048);
    prompts.fileAnswers.push_back (writeFile ("K_Dorn_2.1.bin", image));
    click (3);
    EXPECT_EQ (prompts.last().what, ScriptedPrompts::What::openChooser);
    EXPECT_EQ (prompts.last().title, "Choose The Firmware File");
    EXPECT_EQ (prompts.last().text, "*.bin");
    EXPECT_EQ (enabledButtons (*panel), "--AFU");

    click (4);
    EXPECT_EQ (boxes(), juce::StringArray (upgraded));
    EXPECT_TRUE (flashHolds (image));
    EXPECT_EQ (enabledButtons (*panel), "C----");
    // The local path must work without the network: not even the catalogue may be requested.
    EXPECT_TRUE (server.getRequests().isEmpty());
}

TEST_F (WizardTest, FailedUpgradesShowTheExchangesMessageAndGoBackToTheStart)
{
    const char* notBack = "K-Dorn has not come back: unplug it and plug it in again";
    // Each fault is handed to the emulated devices and breaks the exchange at a different point.
    // The first five end in an error box. A silent reset or a device that stays away still counts
    // as a success, since the image is written by then; the difference shows in the final status
    // text.
    const struct
    {
        const char* fault;
        const char* box;
        const char* status; // at the end
    } cases[] = {
        { "silent-connect", "Firmware Upgrade Error|Could not connect to hardware", "Firmware Upgrade" },
        { "silent-erase", "Firmware Upgrade Error|Could not erase existing firmware", "Firmware Upgrade" },
        { "silent-block:1", "Firmware Upgrade Error|Could not write new firmware", "Firmware Upgrade" },
        { "vanish-block:1", "Firmware Upgrade Error|K-Dorn was disconnected during the upgrade, and its firmware is incomplete. "
                            "Plug it in again (it starts in firmware upgrade mode) and upgrade it once more.", "Firmware Upgrade" },
        { "restart-needed", "Firmware Upgrade Error|Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect", "Firmware Upgrade" },
        { "silent-reset", upgraded, "K-Dorn is back on \"K-Dorn\"" },
        { "no-return", upgraded, notBack },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault);
        // boxes() lists everything shown since the last clear, so without this a case would also
        // see the boxes of the cases before it.
        prompts.shown.clear();
        installDevices (c.fault);
        openWizard (81, false);
        connectToBootLoader();
        prompts.fileAnswers.push_back (writeFile ("k_dorn_2.bin", makeImage (1200)));
        click (3);

        click (4);
        EXPECT_EQ (boxes(), juce::StringArray (c.box));
        // The wrapping in juce::String makes this compare texts, not pointers. The
        // "restart-needed" box speaks of an upgraded firmware but carries the error title, and so
        // is expected with the warning icon.
        EXPECT_EQ (prompts.last().kind, juce::String (c.box) == upgraded ? juce::MessageBoxIconType::InfoIcon
                                                                         : juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (enabledButtons (*panel), "C----");
        EXPECT_DOUBLE_EQ (panel->getProgress(), 0.0);
        EXPECT_EQ (panel->getStatusText(), c.status);

        closeWizard();
        VirtualDevices::uninstall();
    }
}

TEST_F (WizardTest, StepOneNamesTheProductOrExplainsWhyNot)
{
    installDevices();
    const char* const stuckOffer = "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again.\n\n"
                                   "If it stays in firmware upgrade mode, its firmware is incomplete. Choose its product and upgrade it now?";

    // The rows mark the edges of the name matching. A suffix such as " Port 1" does not hide a
    // product, and a boot loader is recognised in capitals and with " 2" appended, but "upgraded",
    // one letter longer, is an unknown device. Unless test mode is on, a port that names no
    // product turns the product id from 81 into 2000.
    const struct
    {
        const char* port;
        bool testMode;
        const char* box; // empty: the step succeeds
        int productId;
        const char* title;
    } cases[] = {
        { "K-Dorn", false, "", 81, "Firmware Upgrade: K-Dorn" },
        { "Trivo Pro XS Port 1", false, "", 130, "Firmware Upgrade: TrivoPro XS" },
        // A boot loader's: the unit may be stuck there; the offer to upgrade it is declined here.
        { "Zelko firmware upgrade", false, stuckOffer, 2000, "Firmware Upgrade" },
        { "ZELKO FIRMWARE UPGRADE 2", false, stuckOffer, 2000, "Firmware Upgrade" },
        { "Zelko firmware upgraded", false, "This device is not able to be upgraded by this software.", 2000, "Firmware Upgrade" },
        { "USB Audio Device", false, "This device is not able to be upgraded by this software.", 2000, "Firmware Upgrade" },
        // Test mode carries on with the product the wizard was opened for.
        { "USB Audio Device", true, "", 81, "Firmware Upgrade: K-Dorn" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.port);
        prompts.shown.clear();
        openWizard (81);
        // The flag is global, so every row sets it, and after the panel is made, so that it holds
        // for the click whatever opening a wizard does to it.
        zelko::bTest = c.testMode;

        prompts.dialogAnswers.push_back (pickPort (c.port));
        click (0);

        EXPECT_EQ (panel->getProductId(), c.productId);
        EXPECT_EQ (host.getName(), c.title);
        juce::StringArray shownBoxes;
        // boxes() would miss the offer for a stuck unit, which is an OK/Cancel prompt and not a
        // message box. Everything but the port chooser is collected here instead.
        for (const auto& s : prompts.shown)
            if (s.what != ScriptedPrompts::What::dialog)
                shownBoxes.add (s.title + "|" + s.text);
        if (juce::String (c.box).isEmpty())
        {
            EXPECT_TRUE (shownBoxes.isEmpty());
            EXPECT_EQ (enabledButtons (*panel), "CE---");
        }
        else
        {
            EXPECT_EQ (shownBoxes, juce::StringArray (juce::String ("Firmware Upgrade|") + c.box));
            EXPECT_EQ (prompts.last().what, juce::String (c.box) == stuckOffer ? ScriptedPrompts::What::okCancel : ScriptedPrompts::What::messageModal);
            EXPECT_EQ (prompts.last().kind, juce::MessageBoxIconType::InfoIcon);
            EXPECT_EQ (panel->getStepIndex(), -1);
            EXPECT_EQ (enabledButtons (*panel), "C----");
        }
        closeWizard();
        // The host outlives the panels. Without this, a title such as "Firmware Upgrade: TrivoPro
        // XS" could stay on from one row and be taken for the result of the next.
        host.setName ("Firmware Upgrade");
    }
}

TEST_F (WizardTest, StepOneCancelledOrWithoutPorts)
{
    // No MIDI input at all: the title counts the seconds, then the chooser opens with an empty list.
    MidiPorts::install (std::make_unique<MidiPorts::VirtualBus>());
    auto timing = fastTiming();
    // Pauses shrink to a fiftieth, so a second of counting takes 20 ms while the steps of the
    // count still happen in order.
    timing.sleepScale = 0.02;
    openWizard (81, true, timing);
    // Drops the titles recorded while the wizard opened, so the list below holds those of step 1
    // alone.
    host.titles.clear();

    // A value the chooser cannot be expected to hold, so an empty name found in it differs from a
    // chooser that never opened.
    juce::String listed = "not asked";
    prompts.dialogAnswers.push_back ([&] (juce::Component& c)
                                     {
                                         listed = dynamic_cast<zelko::DeviceSelectComponent&> (c).deviceName;
                                         return 0;
                                     });
    click (0);

    EXPECT_EQ (listed, "");
    // Five counts and then the plain title: the wait has an end, and it cleans up after itself
    // before the chooser opens or is cancelled.
    EXPECT_EQ (host.titles, juce::StringArray ({ "Firmware Upgrade: (1)", "Firmware Upgrade: (2)", "Firmware Upgrade: (3)",
                                                 "Firmware Upgrade: (4)", "Firmware Upgrade: (5)", "Firmware Upgrade" }));
    EXPECT_EQ (enabledButtons (*panel), "C----");
    EXPECT_TRUE (boxes().isEmpty());
}

TEST_F (WizardTest, StepTwoSendsTheRequestFormsOfTheProduct)
{
    // Devices that record what they receive, named so that the catalogue recognises them.
    auto bus = std::make_unique<MidiPorts::VirtualBus>();
    std::map<juce::String, std::vector<std::vector<std::uint8_t>>> received;
    std::mutex mutex;
    // The handler takes the name by value, as the loop variable is gone when a message arrives,
    // while the map and the mutex are shared by reference. The lock covers handlers that run on
    // another thread than the test.
    for (juce::String name : { "K-Dorn", "Kev lo 5" })
        bus->attach (name, [&, name] (const juce::MidiMessage& m)
                     {
                         const std::lock_guard<std::mutex> lock (mutex);
                         received[name].emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
                     });
    MidiPorts::install (std::move (bus));

    // Despite its name it is received after a request form: kdorn[1] follows kdorn[0], and
    // kevlo[1] and kevlo[3] follow the two forms of that device.
    const std::vector<std::uint8_t> leadIn { 0x8F, 0x7F, 0x7F };

    for (juce::String name : { "K-Dorn", "Kev lo 5" })
    {
        SCOPED_TRACE (name);
        openWizard (81);
        prompts.dialogAnswers.push_back (pickPort (name));
        click (0);
        click (1);
        EXPECT_EQ (panel->getStepIndex(), 1);
        closeWizard();
    }

    // Held to the end of the test, because the references taken below point into the map that the
    // handlers write to.
    const std::lock_guard<std::mutex> lock (mutex);

    // Product 81: the 8-byte form alone (byte 5 is 0x55 there, 0x00 in the 9-byte form).
    const auto& kdorn = received["K-Dorn"];
    ASSERT_EQ (kdorn.size(), 2u);
    EXPECT_EQ (kdorn[0].size(), 8u);
    // Index 4 is the fifth byte, and 85 is 0x55. It is not the product id, as 81 would be 0x51;
    // product 103 below has its own id in this place in both forms.
    EXPECT_EQ (kdorn[0][4], 85);
    EXPECT_EQ (kdorn[1], leadIn);

    // Product 103: the 9-byte form, then the 8-byte form, each with its lead-in.
    const auto& kevlo = received["Kev lo 5"];
    ASSERT_EQ (kevlo.size(), 4u);
    EXPECT_EQ (kevlo[0].size(), 9u);
    EXPECT_EQ (kevlo[0][4], 103);
    EXPECT_EQ (kevlo[1], leadIn);
    EXPECT_EQ (kevlo[2].size(), 8u);
    EXPECT_EQ (kevlo[2][4], 103);
    EXPECT_EQ (kevlo[3], leadIn);
}

TEST_F (WizardTest, StepTwoWithoutItsPortEndsSilently)
{
    installDevices();
    openWizard (81);
    prompts.dialogAnswers.push_back (pickPort ("K-Dorn"));
    click (0);
    // Taken away after step 1 has stored the port's name, so step 2 looks for a port that no
    // longer exists. The index stays at 0 and Erase stays enabled for another try.
    VirtualDevices::kdorn()->detachPorts();

    click (1);
    EXPECT_EQ (panel->getStepIndex(), 0);
    EXPECT_EQ (enabledButtons (*panel), "CE---");
    EXPECT_TRUE (boxes().isEmpty());
}

TEST_F (WizardTest, StepThreeOpensOnlyABootLoadersPorts)
{
    installDevices();

    // Two separate checks are at work. "K-Dorn" is an existing port that fails the name check,
    // which test mode lifts. "Zelko firmware upgrade 2" passes the name check, but no such port is
    // attached, so opening it fails.
    const struct
    {
        const char* port;
        bool testMode;
        const char* box; // empty: the ports opened
    } cases[] = {
        { "K-Dorn", false, "Step 3|Please select the unit \"Zelko firmware upgrade\"" },
        { "K-Dorn", true, "" },
        { "Zelko firmware upgrade 2", false, "Midi Device|Could not open the selected MIDI input device: Zelko firmware upgrade 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.port) + (c.testMode ? " in test mode" : ""));
        prompts.shown.clear();
        openWizard (81);
        zelko::bTest = c.testMode;
        prompts.dialogAnswers.push_back (pickPort (c.port));
        // Runs the step without steps 1 and 2 before it. A refused port nevertheless leaves the
        // index at 1 and not at -1, since step 3 falls back to the state after step 2.
        step3();

        if (juce::String (c.box).isEmpty())
        {
            EXPECT_TRUE (boxes().isEmpty());
            EXPECT_EQ (panel->getStepIndex(), 2);
            EXPECT_EQ (enabledButtons (*panel), "-EAF-");
        }
        else
        {
            EXPECT_EQ (boxes(), juce::StringArray (c.box));
            EXPECT_EQ (prompts.last().kind, juce::String (c.box).startsWith ("Step 3") ? juce::MessageBoxIconType::WarningIcon
                                                                                         : juce::MessageBoxIconType::InfoIcon);
            EXPECT_EQ (panel->getStepIndex(), 1);
            EXPECT_EQ (enabledButtons (*panel), "CEA--");
        }
        closeWizard();
    }

    // Cancelled: back to step 2's state with Connect available.
    openWizard (81);
    // No answer is queued, which the scripted chooser treats as a cancel.
    step3();
    EXPECT_EQ (panel->getStepIndex(), 1);
    EXPECT_EQ (enabledButtons (*panel), "CEA--");
}

TEST_F (WizardTest, StepFourChecksLocalFileNamesAgainstTheProduct)
{
    openWizard (81, false);
    // A name of another product is refused before anything is loaded: the handler still holds 0
    // bytes, and the index is 2 so that the step can be repeated.
    prompts.fileAnswers.push_back (writeFile ("trivo_pro_x_3.bin", makeImage (600)));
    step4();
    EXPECT_EQ (boxes(), juce::StringArray ("Load File|Not the matching firmware!"));
    EXPECT_EQ (prompts.last().kind, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (panel->getStepIndex(), 2);
    EXPECT_EQ (panel->getMidiHandler()->getProgramSize(), 0u);

    // Cancelling the chooser changes nothing.
    step4();
    EXPECT_EQ (panel->getStepIndex(), 2);
    // Still the one box from the refused file, as the prompts were not cleared in between.
    EXPECT_EQ (boxes().size(), 1);

    // Capitals, a leading blank and a blank before the extension do not stop the name from
    // matching product 81.
    prompts.fileAnswers.push_back (writeFile (" K_DORN_2.1 .bin", makeImage (600)));
    step4();
    EXPECT_EQ (panel->getStepIndex(), 3);
    EXPECT_EQ (panel->getMidiHandler()->getProgramSize(), 600u);
}

TEST_F (WizardTest, StepFourFallsBackToALocalFileWithoutAMessage)
{
    ASSERT_TRUE (server.isRunning());
    ASSERT_TRUE (zelko::FirmwareServer::setBaseUrl (server.getBaseUrl()).wasOk());

    // Three ways for the catalogue to be of no use: valid but without product 81, an HTTP error,
    // and text that does not parse. All of them have to lead to the same file chooser.
    const struct
    {
        const char* name;
        std::function<void()> setUp;
    } cases[] = {
        { "no entry for the product", [this] { server.serveText ("firmware.xml", "<firmwares><fw pid=\"79\" name=\"x\" version=\"1\" fw=\"a.bin\"/></firmwares>"); } },
        { "server error", [this] { server.serveText ("firmware.xml", "oops", 500); } },
        { "not XML", [this] { server.serveText ("firmware.xml", "<firmwares"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prompts.shown.clear();
        c.setUp();
        openWizard (81, true);
        step4();
        // A single prompt means that the file chooser came up at once, with no error box before
        // it. It has no queued answer, so it counts as cancelled and the index stays at 2.
        ASSERT_EQ (prompts.shown.size(), 1u);
        EXPECT_EQ (prompts.last().what, ScriptedPrompts::What::openChooser);
        EXPECT_EQ (panel->getStepIndex(), 2);
        closeWizard();
    }
}

TEST_F (WizardTest, FailedDownloadsLoadNothingAndLeaveNoFile)
{
    // The largest size accepted. 63488 bytes, one more and exactly 124 blocks of 512, is refused
    // below.
    const auto image = makeImage (63487);
    serveFirmware (image);

    LoopbackHttpServer::Route notFound = LoopbackHttpServer::Route::text ("no such file", 404);
    LoopbackHttpServer::Route tooLarge;
    tooLarge.bodyBytes = 63488;
    LoopbackHttpServer::Route cut;
    // Only 1000 of the 4000 bytes arrive, so a partial body must not be taken for a whole image.
    cut.bodyBytes = 4000;
    cut.cutAfterBytes = 1000;
    // Far slower than the deadline: a deadline not kept shows as a wait of 30 s, not as a few ms.
    LoopbackHttpServer::Route slow = LoopbackHttpServer::Route::text ("late");
    slow.delayMs = 30000;

    const struct
    {
        const char* name;
        LoopbackHttpServer::Route route;
    } cases[] = { { "404", notFound }, { "63488 bytes", tooLarge }, { "cut off", cut }, { "past the deadline", slow } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prompts.shown.clear();
        server.serve ("kdorn/k_dorn_2.1.bin", c.route);

        auto timing = fastTiming();
        timing.session.download.deadlineMs = 1000;
        timing.session.download.connectionTimeoutMs = 60000; // only the deadline ends the slow one
        openWizard (81, true, timing);
        prompts.dialogAnswers.push_back (okay());

        const auto started = nowMs();
        step4();
        // The bound lies well between the 1 s deadline and the 30 s delay of the slow route, which
        // leaves room for a loaded machine and still tells the two apart.
        EXPECT_LT (nowMs() - started, 15000) << "the deadline was not kept";

        EXPECT_EQ (boxes(), juce::StringArray (downloadFailed));
        EXPECT_EQ (prompts.last().kind, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (panel->getStepIndex(), 2);
        EXPECT_EQ (panel->getMidiHandler()->getProgramSize(), 0u);
        // The file must be set and yet not exist: together these show that a target was chosen and
        // then removed, and not that the step gave up before it had one.
        EXPECT_TRUE (panel->getFirmwareFile() != juce::File());
        EXPECT_FALSE (panel->getFirmwareFile().exists());
        closeWizard();
    }

    // The largest image is still a download.
    LoopbackHttpServer::Route largest;
    largest.bodyFile = writeFile ("largest.bin", image);
    server.serve ("kdorn/k_dorn_2.1.bin", largest);
    openWizard (81, true);
    prompts.dialogAnswers.push_back (okay());
    step4();
    EXPECT_EQ (panel->getStepIndex(), 3);
    EXPECT_EQ (panel->getMidiHandler()->getProgramSize(), 63487u);
    EXPECT_FALSE (panel->getFirmwareFile().exists());
}

TEST_F (WizardTest, TheFirmwareButtonDoesNothingWhileItsDownloadRuns)
{
    serveFirmware (makeImage (1024));
    LoopbackHttpServer::Route slow;
    slow.bodyFile = dir.getChildFile ("served.bin");
    // Keeps the download running long enough for the posted second press to arrive during it.
    slow.delayMs = 500;
    server.serve ("kdorn/k_dorn_2.1.bin", slow);

    openWizard (81, true);
    prompts.dialogAnswers.push_back (okay());

    bool pressedAgain = false;
    // Replaces the okay() queued above with an answer that also returns 1 but first posts the
    // second press. A direct call would run inside the chooser, before the download has begun.
    prompts.dialogAnswers.front() = [&] (juce::Component&)
    {
        // Pressed again as soon as the download's message loop runs.
        juce::MessageManager::callAsync ([&]
                                         {
                                             panel->doStep4();
                                             pressedAgain = true;
                                         });
        return 1;
    };
    step4();

    EXPECT_TRUE (pressedAgain);
    EXPECT_EQ (server.countRequests ("firmware.xml"), 2) << "the second press fetched the catalogue";
    EXPECT_EQ (server.countRequests ("kdorn/k_dorn_2.1.bin"), 1);
    // A second version chooser would show here as another prompt.
    EXPECT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (panel->getStepIndex(), 3);

    // Once the step has ended the button works again.
    prompts.dialogAnswers.push_back ([] (juce::Component&) { return 0; });
    step4();
    EXPECT_EQ (prompts.shown.size(), 2u);
}

// Names are given without their extension. Several rows pair products whose names begin alike:
// "kevlo_4s_drivon_iii_1" belongs to 134 and not to 112, although it starts with "kevlo_4s", and
// "kevlo_4s_3" is the reverse. Id 2000, which step 1 gives to an unrecognised device, accepts
// anything, and "k_dorn" fits 101 as well as 81.
TEST_F (WizardTest, AcceptedFirmwareFileNames)
{
    const struct
    {
        unsigned int pid;
        const char* name;
        bool accepted;
    } cases[] = {
        { 81, "k_dorn_2.1", true },
        { 81, "trivo_pro_x_3", false },
        { 112, "kevlo 4s vst2 3", false },
        { 112, "kevlo_4s_3", true },
        { 112, "kevlo_4s_drivon_iii_1", false },
        { 134, "kevlo_4s_drivon_iii_1", true },
        { 134, "kevlo_4s_3", false },
        { 26, "tactro_v2", true },
        { 79, "trivo_pro_ex_5", true },
        { 94, "trivo_pro_xs_1", false },
        { 130, "trivo_pro_xs_1", true },
        { 149, "kevlo_5x_1", true },
        { 156, "stelo_m+_4", true },
        { 117, "stelo_m+_4", false },
        { 177, "trivoprog2_trivoexg2_7", true },
        { 186, "stelo_air_1", true },
        { 2000, "anything at all", true },
        { 101, "k_dorn_1", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (zelko::FirmwareUpgradeComponent::isValidFmwName (c.name, c.pid), c.accepted) << c.pid << " " << c.name;
}

// The largest image through the wizard, against a boot loader that takes messages no faster than
// a device, paced as the system needs whatever _mac_major said before (an old macOS's 14 here); then
// the same without pacing, as on an old macOS, which the device cannot follow.
TEST_F (WizardTest, TheLargestImageIsWrittenPacedAndLostUnpaced)
{
    const auto image = makeImage (63487);
    for (bool paced : { true, false })
    {
        SCOPED_TRACE (paced);
        prompts.shown.clear();
        installDevices();
        auto timing = fastTiming();
        if (! paced)
            timing.session.handler.pacing = zelko::BootLoaderHandler::Timing::Pacing::off;
        openWizard (81, false, timing);
        zelko::_mac_major = 14;
        connectToBootLoader();
        prompts.fileAnswers.push_back (writeFile ("k_dorn_9.bin", image));
        click (3);
        // click() would give up after the default 20 s, less than the paced write takes. So the
        // press and the wait are separate, and the wait may last nearly as long as the whole test.
        clickOnly (4);
        ASSERT_TRUE (runUntil ([this] { return ! panel->isBusy(); }, withinTestLimitMs())) << "about 35 s paced";

        const auto stats = VirtualDevices::bootLoader()->getStats();
        if (paced)
        {
            EXPECT_EQ (boxes(), juce::StringArray (upgraded));
            EXPECT_TRUE (flashHolds (image));
            // 63487 bytes are 123 full blocks of 512 (62976 bytes) and a last one of 511, which
            // makes 124.
            EXPECT_EQ (stats.blocksWritten, 124);
            EXPECT_EQ (stats.lostMessages, 0);
        }
        else
        {
            EXPECT_EQ (boxes(), juce::StringArray ("Firmware Upgrade Error|Could not write new firmware"));
            // Not one block gets through, so the loss shows within the first block and the wizard
            // stops there with the write error.
            EXPECT_EQ (stats.blocksWritten, 0);
            EXPECT_GT (stats.lostMessages, 0);
        }
        closeWizard();
        VirtualDevices::uninstall();
    }
}

TEST_F (WizardTest, ACatalogueChecksumMustMatchTheDownload)
{
    const auto image = makeImage (1024);
    const auto sha = juce::SHA256 (image.data(), image.size()).toHexString();
    serveFirmware (image);

    // The digest is compared without regard to case, and an entry without one is loaded unchecked.
    // One that is present has to match in full: a different digest of the right length is refused,
    // and so is the correct one with its last character cut off, leaving 63.
    const struct
    {
        juce::String sha256; // the attribute; "-" for none
        bool loaded;
    } cases[] = { { sha, true }, { sha.toUpperCase(), true }, { "-", true }, { juce::String::repeatedString ("0", 64), false }, { sha.dropLastCharacters (1), false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sha256);
        prompts.shown.clear();
        const auto attribute = c.sha256 == "-" ? juce::String() : " sha256=\"" + c.sha256 + "\"";
        server.serveText ("firmware.xml", "<firmwares><fw pid=\"81\" name=\"K-Dorn\" version=\"2.1\" fw=\"kdorn/k_dorn_2.1.bin\"" + attribute + "/></firmwares>");
        openWizard (81, true);
        prompts.dialogAnswers.push_back (okay());
        step4();
        // Index 3 means that the firmware step is done; 2 means that the image was thrown away and
        // the step can be tried again.
        EXPECT_EQ (panel->getStepIndex(), c.loaded ? 3 : 2);
        EXPECT_EQ (panel->getMidiHandler()->getProgramSize(), c.loaded ? 1024u : 0u);
        EXPECT_EQ (boxes(), c.loaded ? juce::StringArray() : juce::StringArray (downloadFailed));
        EXPECT_FALSE (panel->getFirmwareFile().exists());
        closeWizard();
    }
}

TEST_F (WizardTest, TheBarShowsTheWritesPercentageAndTimeLeft)
{
    installDevices();
    openWizard (81, false);
    connectToBootLoader();
    // Eight blocks, so that the write lasts long enough to be watched and a time left can be
    // shown.
    prompts.fileAnswers.push_back (writeFile ("k_dorn_4.bin", makeImage (8 * 512)));
    click (3);

    // Read while the write runs: the bar moves within the first block, and says how long is left.
    std::vector<double> firstBlock;
    juce::String barText;
    clickOnly (4);
    // The condition doubles as the sampler: it is evaluated again and again while the loop runs,
    // and its result merely says when to stop.
    ASSERT_TRUE (runUntil ([&]
    {
        // Takes values only while the install runs and no block is complete, so movement from
        // other phases or later blocks cannot make up for a bar that stands still.
        if (panel->getStatusText() == "Installing..." && VirtualDevices::bootLoader()->getStats().blocksWritten == 0)
            firstBlock.push_back (panel->getProgress());
        if (barText.isEmpty() && panel->getProgressText().contains ("left"))
            barText = panel->getProgressText();
        return ! panel->isBusy();
    }));
    // std::unique removes only neighbouring duplicates, hence the sort. What remains is the number
    // of different positions the bar had.
    std::sort (firstBlock.begin(), firstBlock.end());
    firstBlock.erase (std::unique (firstBlock.begin(), firstBlock.end()), firstBlock.end());
    EXPECT_GE (firstBlock.size(), 3u) << "the bar stood still for a whole block";
    // A "?" matches exactly one character, so a text like "12%  0:03 left" fits, with two blanks
    // after the percent sign.
    EXPECT_TRUE (barText.matchesWildcard ("*%  ?:?? left", false)) << barText;
    EXPECT_EQ (boxes(), juce::StringArray (upgraded));
}

// Step 5 ends with timed pauses; meanwhile the step buttons do nothing, however they look:
// right after the success box all five are enabled, and a click on Erase would put the freshly
// upgraded device back into its boot loader.
TEST_F (WizardTest, StepButtonsDoNothingUntilStepFiveHasEnded)
{
    installDevices();
    auto timing = fastTiming();
    timing.sleepScale = 1; // the real pauses: 800, 600, 300 and 600 ms
    openWizard (81, false, timing);
    connectToBootLoader();
    prompts.fileAnswers.push_back (writeFile ("k_dorn_4.bin", makeImage (1024)));
    step4();

    // The clicks come the moment the buttons are back (Upgrade is enabled last), not at a time
    // the test would have to catch while the pause lasts.
    struct WhenEnabled : juce::ComponentListener
    {
        std::function<void()> then;
        // JUCE calls this when a component's enabled state changes, in either direction, so the
        // state is checked to react to enabling alone.
        void componentEnablementChanged (juce::Component& c) override
        {
            if (c.isEnabled() && then)
                then();
        }
    } whenEnabled;
    juce::String enabledAtClicks;
    bool clicked = false, attachedAtClicks = false;
    size_t shownBefore = 0;
    whenEnabled.then = [&]
    {
        // Upgrade is enabled at other moments as well; index 4 picks the one after the upgrade.
        // The flag is set before the clicks, so a change of the button caused by them cannot start
        // a second round.
        if (clicked || panel->getStepIndex() != 4)
            return;
        clicked = true;
        enabledAtClicks = enabledButtons (*panel);
        attachedAtClicks = VirtualDevices::kdorn()->isAttached();
        shownBefore = prompts.shown.size();
        // Erase goes first, as the click that would do the damage. The enabled check matters
        // because buttonClicked is called directly and would also reach a disabled button's step.
        for (int i : { 1, 0, 2, 4 })
            if (panel->getButton (i).isEnabled())
                panel->buttonClicked (&panel->getButton (i));
    };
    panel->getButton (4).addComponentListener (&whenEnabled);
    clickOnly (4);
    ASSERT_TRUE (runUntil ([this] { return ! panel->isBusy(); }));
    // The listener is a local of this test and the panel lives on until TearDown, so it must not
    // stay registered.
    panel->getButton (4).removeComponentListener (&whenEnabled);

    EXPECT_EQ (enabledAtClicks, "CEAFU");
    // An ASSERT because the checks below depend on it: had the device not been back at the time of
    // the clicks, its state now would say nothing about them.
    ASSERT_TRUE (attachedAtClicks);
    EXPECT_EQ (prompts.shown.size(), shownBefore) << "a click opened a chooser";
    EXPECT_TRUE (VirtualDevices::kdorn()->isAttached()) << "a click sent the device back into its boot loader";
    EXPECT_FALSE (VirtualDevices::bootLoader()->isAttached());
    EXPECT_EQ (enabledButtons (*panel), "C----");
    EXPECT_EQ (panel->getStepIndex(), -1);
}

// An attempt that reaches the erase is opened before the erase leaves and completed at its end,
// in the user's state folder; one that fails after the erase is unfinished.
TEST_F (WizardTest, AnAttemptIsOpenedBeforeTheEraseAndCompletedAtItsEnd)
{
    // The device never answers the erase, so the attempt fails just after the point from which it
    // is recorded.
    installDevices ("silent-erase");
    openWizard (81, false);
    connectToBootLoader();
    const auto image = makeImage (1500);
    prompts.fileAnswers.push_back (writeFile ("k_dorn_6.bin", image));
    step4();
    click (4);

    juce::StringArray lines;
    historyFile().readLines (lines);
    // A line break at the end of the file would otherwise count as a further, empty line.
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2) << historyFile().getFullPathName();
    const auto opening = juce::StringArray::fromTokens (lines[0], "\t", {});
    const auto fields = juce::StringArray::fromTokens (lines[1], "\t", {});
    ASSERT_EQ (opening.size(), 10) << lines[0];
    ASSERT_EQ (fields.size(), 10) << lines[1];
    // Both lines have ten tab-separated fields. Index 8 holds "started" in the first and the
    // outcome in the second, and index 9 holds the attempt's identifier, which ties the two
    // together.
    EXPECT_EQ (opening[8], "started");
    EXPECT_EQ (opening[9], fields[9]);
    EXPECT_EQ (fields[1], "81 K-Dorn");
    EXPECT_EQ (fields[2], "K-Dorn");
    EXPECT_EQ (fields[3], "k_dorn_6.bin");
    EXPECT_EQ (fields[4], "1500");
    EXPECT_EQ (fields[5], zelko::UpgradeHistory::sha256Of (image.data(), image.size()));
    EXPECT_EQ (fields[6], "0");
    EXPECT_EQ (fields[8], "Could not erase existing firmware");

    // A closing line alone does not finish an attempt: this one has its outcome recorded, but
    // failed after the erase was sent, so it is still reported, with the same identifier.
    const auto unfinished = zelko::UpgradeHistory::lastUnfinished (historyFile());
    ASSERT_TRUE (unfinished.has_value());
    EXPECT_EQ (unfinished->productId, 81);
    EXPECT_EQ (unfinished->attempt, fields[9]);
}
