#include "WizardFixture.h"

using namespace wizard;

namespace
{
    const char* const downloadFailed = "Firmware Donwload|Could not download firmware file";
} // namespace

TEST_F (WizardTest, ServerPathUpgradesTheDevice)
{
    installDevices();
    const auto image = makeImage (1500);
    serveFirmware (image);
    openWizard (81, true);

    EXPECT_EQ (enabledButtons (*panel), "C----");
    EXPECT_EQ (panel->getButton (3).getButtonText(), "Select Version");

    prompts.dialogAnswers.push_back (pickPort (KDornDevice::portName));
    click (0);
    EXPECT_EQ (prompts.last().title, "Choose Your Zelko Device");
    EXPECT_EQ (host.getName(), "Firmware Upgrade: K-Dorn");
    EXPECT_EQ (panel->getSelectedDeviceName(), "K-Dorn");
    EXPECT_EQ (enabledButtons (*panel), "CE---");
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
    EXPECT_TRUE (server.getRequests().isEmpty());
}

// On Linux the first input is the kernel's "Midi Through Port-0": the chooser lists the unit
// first and has it chosen, so that OK as it stands upgrades the unit.
TEST_F (WizardTest, StepOnePreselectsThePortOfAProduct)
{
    installDevices();
    auto& kdorn = *VirtualDevices::kdorn();
    kdorn.detachPorts();
    VirtualDevices::bus()->attach ("Midi Through Port-0", [] (const juce::MidiMessage&) {});
    kdorn.attachPorts();
    ASSERT_EQ (MidiPorts::service().getInputNames(), juce::StringArray ({ "Midi Through Port-0", "K-Dorn" }));
    openWizard (81);

    juce::StringArray items;
    prompts.dialogAnswers.push_back ([&items] (juce::Component& c)
                                     {
                                         for (auto* child : c.getChildren())
                                             if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                                                 for (int i = 0; i < box->getNumItems(); ++i)
                                                     items.add (box->getItemText (i));
                                         return 1; // OK, with the choice the chooser made
                                     });
    click (0);
    EXPECT_EQ (items, juce::StringArray ({ "K-Dorn", "Midi Through Port-0" }));
    EXPECT_EQ (panel->getSelectedDeviceName(), "K-Dorn");
    EXPECT_EQ (host.getName(), "Firmware Upgrade: K-Dorn");
    EXPECT_TRUE (boxes().isEmpty()) << boxes().joinIntoString ("\n");
    EXPECT_EQ (enabledButtons (*panel), "CE---");
}

TEST_F (WizardTest, StepTwoSendsTheRequestFormsOfTheProduct)
{
    // Devices that record what they receive, named so that the catalogue recognises them.
    auto bus = std::make_unique<MidiPorts::VirtualBus>();
    std::map<juce::String, std::vector<std::vector<std::uint8_t>>> received;
    std::mutex mutex;
    for (juce::String name : { "K-Dorn", "Kev lo 5" })
        bus->attach (name, [&, name] (const juce::MidiMessage& m)
                     {
                         const std::lock_guard<std::mutex> lock (mutex);
                         received[name].emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
                     });
    MidiPorts::install (std::move (bus));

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

    const std::lock_guard<std::mutex> lock (mutex);

    // Product 81: the 8-byte form alone (byte 5 is 0x55 there, 0x00 in the 9-byte form).
    const auto& kdorn = received["K-Dorn"];
    ASSERT_EQ (kdorn.size(), 2u);
    EXPECT_EQ (kdorn[0].size(), 8u);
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

TEST_F (WizardTest, StepFourFallsBackToALocalFileWithoutAMessage)
{
    ASSERT_TRUE (server.isRunning());
    ASSERT_TRUE (zelko::FirmwareServer::setBaseUrl (server.getBaseUrl()).wasOk());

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
        ASSERT_EQ (prompts.shown.size(), 1u);
        EXPECT_EQ (prompts.last().what, ScriptedPrompts::What::openChooser);
        EXPECT_EQ (panel->getStepIndex(), 2);
        closeWizard();
    }
}

TEST_F (WizardTest, FailedDownloadsLoadNothingAndLeaveNoFile)
{
    const auto image = makeImage (63487);
    serveFirmware (image);

    LoopbackHttpServer::Route notFound = LoopbackHttpServer::Route::text ("no such file", 404);
    LoopbackHttpServer::Route tooLarge;
    tooLarge.bodyBytes = 63488;
    LoopbackHttpServer::Route cut;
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
        EXPECT_LT (nowMs() - started, 15000) << "the deadline was not kept";

        EXPECT_EQ (boxes(), juce::StringArray (downloadFailed));
        EXPECT_EQ (prompts.last().kind, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (panel->getStepIndex(), 2);
        EXPECT_EQ (panel->getMidiHandler()->getProgramSize(), 0u);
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
    slow.delayMs = 500;
    server.serve ("kdorn/k_dorn_2.1.bin", slow);

    openWizard (81, true);
    prompts.dialogAnswers.push_back (okay());

    bool pressedAgain = false;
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
    EXPECT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (panel->getStepIndex(), 3);

    // Once the step has ended the button works again.
    prompts.dialogAnswers.push_back ([] (juce::Component&) { return 0; });
    step4();
    EXPECT_EQ (prompts.shown.size(), 2u);
}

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

// The largest image through the wizard on the real clock, against a boot loader that takes
// messages no faster than a device, paced as the system needs whatever _mac_major said before (an
// old macOS's 14 here); then a small one without pacing, as on an old macOS, which the device
// cannot follow from the first block on.
TEST_F (WizardTest, TheLargestImageIsWrittenPacedAndLostUnpaced)
{
    for (bool paced : { true, false })
    {
        SCOPED_TRACE (paced);
        const auto image = makeImage (paced ? 63487 : 3 * 512);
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
        clickOnly (4);
        ASSERT_TRUE (runUntil ([this] { return ! panel->isBusy(); }, withinTestLimitMs())) << "about 35 s paced";

        const auto stats = VirtualDevices::bootLoader()->getStats();
        if (paced)
        {
            EXPECT_EQ (boxes(), juce::StringArray (upgraded));
            EXPECT_TRUE (flashHolds (image));
            EXPECT_EQ (stats.blocksWritten, 124);
            EXPECT_EQ (stats.lostMessages, 0);
        }
        else
        {
            EXPECT_EQ (boxes(), juce::StringArray ("Firmware Upgrade Error|Could not write new firmware"));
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
    prompts.fileAnswers.push_back (writeFile ("k_dorn_4.bin", makeImage (8 * 512)));
    click (3);

    // Read while the write runs: the bar moves within the first block, and says how long is left.
    std::vector<double> firstBlock;
    juce::String barText;
    clickOnly (4);
    ASSERT_TRUE (runUntil ([&]
    {
        if (panel->getStatusText() == "Installing..." && VirtualDevices::bootLoader()->getStats().blocksWritten == 0)
            firstBlock.push_back (panel->getProgress());
        if (barText.isEmpty() && panel->getProgressText().contains ("left"))
            barText = panel->getProgressText();
        return ! panel->isBusy();
    }));
    std::sort (firstBlock.begin(), firstBlock.end());
    firstBlock.erase (std::unique (firstBlock.begin(), firstBlock.end()), firstBlock.end());
    EXPECT_GE (firstBlock.size(), 3u) << "the bar stood still for a whole block";
    EXPECT_TRUE (barText.matchesWildcard ("*%  ?:?? left", false)) << barText;
    EXPECT_EQ (boxes(), juce::StringArray (upgraded));
}

// An attempt that reaches the erase is opened before the erase leaves and completed at its end,
// in the user's state folder; one that fails after the erase is unfinished.
TEST_F (WizardTest, AnAttemptIsOpenedBeforeTheEraseAndCompletedAtItsEnd)
{
    installDevices ("silent-erase");
    openWizard (81, false);
    connectToBootLoader();
    const auto image = makeImage (1500);
    prompts.fileAnswers.push_back (writeFile ("k_dorn_6.bin", image));
    step4();
    click (4);

    juce::StringArray lines;
    historyFile().readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2) << historyFile().getFullPathName();
    const auto opening = juce::StringArray::fromTokens (lines[0], "\t", {});
    const auto fields = juce::StringArray::fromTokens (lines[1], "\t", {});
    ASSERT_EQ (opening.size(), 10) << lines[0];
    ASSERT_EQ (fields.size(), 10) << lines[1];
    EXPECT_EQ (opening[8], "started");
    EXPECT_EQ (opening[9], fields[9]);
    EXPECT_EQ (fields[1], "81 K-Dorn");
    EXPECT_EQ (fields[2], "K-Dorn");
    EXPECT_EQ (fields[3], "k_dorn_6.bin");
    EXPECT_EQ (fields[4], "1500");
    EXPECT_EQ (fields[5], zelko::UpgradeHistory::sha256Of (image.data(), image.size()));
    EXPECT_EQ (fields[6], "0");
    EXPECT_EQ (fields[8], "Could not erase existing firmware");

    const auto unfinished = zelko::UpgradeHistory::lastUnfinished (historyFile());
    ASSERT_TRUE (unfinished.has_value());
    EXPECT_EQ (unfinished->productId, 81);
    EXPECT_EQ (unfinished->attempt, fields[9]);
}
