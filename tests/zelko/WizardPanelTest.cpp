/*
 * Drives the upgrade wizard's panel through the shared fixture and pins its wording, geometry,
 * button states, key commands and the MIDI bytes it sends on closing. Children are found by their
 * exact text or by their index in the panel's child list, so reordering children breaks these
 * checks just as rewording does. Behaviour is read back from the panel, the host's title and the
 * recorded prompts. An answer to a chooser has to be queued before the click that opens it. The
 * closing test puts its own virtual MIDI bus in place before the wizard opens.
 */
#include "WizardFixture.h"

#include <LumoBuildConfig.h>

using namespace wizard;

namespace
{
    // Gathers the labels' texts in child order, which is what lets a caller check them by index.
    // It also expects black text on each label, so a call can fail a test by itself; the text is
    // streamed to show which label was wrong.
    juce::StringArray labelTexts (juce::Component& panel)
    {
        juce::StringArray texts;
        for (auto* c : panel.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c))
            {
                texts.add (label->getText());
                EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::black) << label->getText();
            }
        return texts;
    }

    // The match is on the whole text, so "Step 1" (above a button) and "Step 1:" (beside a row)
    // stay distinct. With duplicates the first child in order wins; with no match the result is
    // null.
    juce::Component* childWithText (juce::Component& panel, const juce::String& text)
    {
        for (auto* c : panel.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->getText() == text)
                return c;
            if (auto* button = dynamic_cast<juce::Button*> (c); button != nullptr && button->getButtonText() == text)
                return c;
        }
        return nullptr;
    }

    juce::Rectangle<int> boundsOf (juce::Component& panel, const juce::String& text)
    {
        auto* c = childWithText (panel, text);
        // A missing child yields a rectangle no layout check expects, so the comparison fails with
        // readable values instead of dereferencing null.
        return c != nullptr ? c->getBounds() : juce::Rectangle<int> { -1, -1, -1, -1 };
    }
} // namespace

TEST_F (WizardTest, PanelChildrenAndTexts)
{
    openWizard (81, true);
    EXPECT_EQ (panel->getWidth(), 514);
    EXPECT_EQ (panel->getHeight(), 491);

    const auto texts = labelTexts (*panel);
    // One heading, five column captions, five row captions with five instructions, and the note's
    // caption and text: 1 + 5 + 10 + 2 = 18.
    EXPECT_EQ (texts.size(), 18);
    EXPECT_EQ (texts[0], "Upgrade Progress");
    EXPECT_EQ (texts[1], "Step 1");
    EXPECT_EQ (texts[2], "Step 1:");
    EXPECT_EQ (texts[3], "Please connect your Zelko device and click \"Connect\" button to create the connection.");
    EXPECT_TRUE (texts.contains ("Click \"Erase\" button to enter into \"Firmware upgrade mode\"."));
    EXPECT_TRUE (texts.contains ("Click \"Activate\" button to activate the \"Firmware upgrade mode\"."));
    EXPECT_TRUE (texts.contains ("Click \"Select Version\", the process will automatically search for the most up to date firmware for your device at our website."));
    EXPECT_TRUE (texts.contains ("Click \"Upgrade\" to start the file upload process."));
    EXPECT_EQ (texts[16], "Note:");
    EXPECT_EQ (texts[17], "If your connected Zelko product model name does not appear on the pull-down menu, select \"USB Audio Device\" as the MIDI In/Out device");

    auto* bar = dynamic_cast<juce::ProgressBar*> (panel->getChildren()[1]);
    // The cast gives null if another kind of child sits at index 1, so stop here before the
    // pointer is used.
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->findColour (juce::ProgressBar::foregroundColourId), juce::Colours::skyblue);
    EXPECT_EQ (panel->getButton (5).getTooltip(), "Click here to update the displaying name of your device.");
    EXPECT_TRUE (panel->getButton (5).isEnabled());

    // The local-file wizard names the maker's support site in step 4.
    openWizard (81, false);
    EXPECT_TRUE (labelTexts (*panel).contains ("Download the latest firmware on \"" + juce::String (LumoBuild::supportHost)
                                               + "\", then click the \"Load File\" button to browse the firmware file."));
}

TEST_F (WizardTest, LayoutAtTheDefaultSizeAndWider)
{
    openWizard();
    // Columns are 96 apart, a 90 wide button plus a gap of 6: 17 + 4 * 96 = 401.
    const int xs[] = { 17, 113, 209, 305, 401 };
    const char* buttons[] = { "Connect", "Erase", "Activate", "Select Version", "Upgrade" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (boundsOf (*panel, "Step " + juce::String (i + 1)), juce::Rectangle<int> (xs[i], 66, 90, 20));
        EXPECT_EQ (boundsOf (*panel, buttons[i]), juce::Rectangle<int> (xs[i], 92, 90, 20));
    }

    const char* rowLabels[] = { "Step 1:", "Note:", "Step 2:", "Step 3:", "Step 4:", "Step 5:" };
    // Rows are 56 apart, 50 for the text plus a gap of 6. The note takes the second slot, between
    // steps 1 and 2, which pushes step 2 down to 242.
    const int rowYs[] = { 130, 186, 242, 298, 354, 410 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (boundsOf (*panel, rowLabels[i]), juce::Rectangle<int> (17, rowYs[i], 70, 20)) << rowLabels[i];

    EXPECT_EQ (boundsOf (*panel, "Upgrade Progress"), juce::Rectangle<int> (0, 10, 514, 20));
    EXPECT_EQ (panel->getChildren()[1]->getBounds(), juce::Rectangle<int> (40, 36, 434, 24));
    EXPECT_EQ (boundsOf (*panel, "Note:").getY(), 186);
    // The text starts 6 after its 70 wide caption, 17 + 70 + 6 = 93, and ends at 93 + 407 = 500,
    // 14 short of the panel's right edge.
    EXPECT_EQ (panel->getChildren()[4]->getBounds(), juce::Rectangle<int> (93, 130, 407, 50));
    EXPECT_EQ (boundsOf (*panel, "Update Device Name"), juce::Rectangle<int> (197, 446, 120, 20));

    // 100 pixels wider: the columns move by half of that.
    panel->setSize (614, 491);
    EXPECT_EQ (boundsOf (*panel, "Connect"), juce::Rectangle<int> (67, 92, 90, 20));
    EXPECT_EQ (boundsOf (*panel, "Step 5:"), juce::Rectangle<int> (67, 410, 70, 20));
    // The left edge moves by 50 like the columns, but the right edge keeps its margin of 14: 143 +
    // 457 = 600 of 614. The text therefore widens by 50.
    EXPECT_EQ (panel->getChildren()[4]->getBounds(), juce::Rectangle<int> (143, 130, 457, 50));
    EXPECT_EQ (boundsOf (*panel, "Update Device Name"), juce::Rectangle<int> (247, 446, 120, 20));
}

TEST_F (WizardTest, ButtonEnablementFollowsTheStepIndex)
{
    openWizard();
    // One string for each step index from -1 to 4, a letter for an enabled button and a dash for a
    // disabled one. Finishing a step enables the next button and keeps the earlier ones, so a step
    // can be repeated; index 4 has no further button to add.
    const char* expected[] = { "C----", "CE---", "CEA--", "CEAF-", "CEAFU", "CEAFU" };
    for (int step = -1; step <= 4; ++step)
    {
        panel->updateProgress (step);
        EXPECT_EQ (enabledButtons (*panel), expected[step + 1]) << step;
        // Index -1 means nothing is done yet, hence the + 1: -1 gives 0.0, 1 gives 0.4 and 4 gives
        // 1.0.
        EXPECT_DOUBLE_EQ (panel->getProgress(), (step + 1) / 5.0);
    }

    // Protection covers the five step buttons and leaves the device name button usable. Lifting it
    // brings back the set belonging to the current step, here 4, where all five are enabled.
    panel->protectUI (true);
    EXPECT_EQ (enabledButtons (*panel), "-----");
    EXPECT_TRUE (panel->getButton (5).isEnabled());
    panel->protectUI (false);
    EXPECT_EQ (enabledButtons (*panel), "CEAFU");
}

TEST_F (WizardTest, KeyCommands)
{
    installDevices();
    openWizard (81, true);

    // Every key is passed on, so the dialog still sees Escape.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('M')));
    EXPECT_EQ (host.getName(), "Firmware Upgrade [M]");
    EXPECT_FALSE (panel->isUsingServer());
    panel->keyPressed (juce::KeyPress ('M'));
    EXPECT_EQ (host.getName(), "Firmware Upgrade");
    EXPECT_TRUE (panel->isUsingServer());

    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('T')));
    // The T key flips a variable outside the panel, so the panel's own state does not show it. In
    // the title a dot stands for it and "[M]" for the local file source.
    EXPECT_TRUE (zelko::bTest);
    EXPECT_EQ (host.getName(), "Firmware Upgrade.");
    panel->keyPressed (juce::KeyPress ('M'));
    EXPECT_EQ (host.getName(), "Firmware Upgrade. [M]");
    panel->keyPressed (juce::KeyPress ('T'));
    EXPECT_FALSE (zelko::bTest);
    // Switching T off rewrites the title without either mark, although the source is still the
    // local file, so the title alone does not tell which source is in use.
    EXPECT_EQ (host.getName(), "Firmware Upgrade");

    // M before Connect has no lasting effect: Connect goes back to the server.
    EXPECT_FALSE (panel->isUsingServer());
    prompts.dialogAnswers.push_back (pickPort ("K-Dorn"));
    click (0);
    EXPECT_TRUE (panel->isUsingServer());
    EXPECT_EQ (panel->getButton (3).getButtonText(), "Select Version");

    // After Connect it picks the source of step 4: a local file, without asking the server.
    panel->keyPressed (juce::KeyPress ('M'));
    step4();
    EXPECT_EQ (prompts.last().what, ScriptedPrompts::What::openChooser);
    // The chooser alone would not prove the server was left out; the empty request list does.
    EXPECT_TRUE (server.getRequests().isEmpty());

    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));
    EXPECT_EQ (prompts.last().what, ScriptedPrompts::What::messageModal);
    EXPECT_EQ (prompts.last().kind, juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (prompts.last().title, "\n \nZelko Firmware Upgrader\n\nV1.28  Build 6A");
    EXPECT_TRUE (prompts.last().text.startsWith ("\n\n \n"));

    // Escape and an unassigned letter must change nothing, so the prompt count is compared with
    // the one before them and the title must keep its mark.
    const auto shownBefore = prompts.shown.size();
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('x')));
    EXPECT_EQ (prompts.shown.size(), shownBefore);
    EXPECT_EQ (host.getName(), "Firmware Upgrade [M]");
}

TEST_F (WizardTest, TheLetterKeysWorkWithAndWithoutShift)
{
    // Linux reports the letter as typed ('m' without Shift, 'M' with it); other systems the capital.
    const juce::KeyPress keys[] = {
        juce::KeyPress ('m'), juce::KeyPress ('M', juce::ModifierKeys::shiftModifier, 'M'),
        juce::KeyPress ('t'), juce::KeyPress ('T', juce::ModifierKeys::shiftModifier, 'T'),
    };
    openWizard (81, true);

    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.getTextDescription());
        const bool isM = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) == 'M';
        // Both flags are read before the press because the expectation is relative: the key's own
        // flag flips and the other stays put.
        const bool server = panel->isUsingServer(), test = zelko::bTest;
        EXPECT_FALSE (panel->keyPressed (key));
        EXPECT_EQ (panel->isUsingServer(), isM ? ! server : server);
        EXPECT_EQ (zelko::bTest, isM ? test : ! test);
    }
    // Each letter was pressed twice, once per case, so both flags are back at their starting
    // values.
    EXPECT_TRUE (panel->isUsingServer());
    EXPECT_FALSE (zelko::bTest);
}

TEST_F (WizardTest, UpdateDeviceNameShowsTheHelp)
{
    openWizard();
    panel->buttonClicked (&panel->getButton (5));
    ASSERT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (prompts.last().kind, juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (prompts.last().title, "");
    EXPECT_TRUE (prompts.last().text.startsWith ("After \"Audio MIDI Setup\" opened.\n\n1. Check \"Show MIDI Window\" \n"));
    EXPECT_TRUE (prompts.last().text.contains ("the sroll-bar to find out your device"));
}

TEST_F (WizardTest, ClosingResetsEveryBootLoaderPortAndNoOther)
{
    auto bus = std::make_unique<MidiPorts::VirtualBus>();
    std::map<juce::String, std::vector<std::uint8_t>> received;
    std::mutex mutex;
    // Two ports share a name, one differs only in case, one has the name inside a longer one, and
    // one is an ordinary device. Together they show that the match is a case-sensitive search
    // within the name.
    const juce::StringArray names { "Zelko firmware upgrade", "K-Dorn", "Zelko firmware upgrade", "zelko Firmware Upgrade",
                                    "USB Zelko firmware upgrade 2" };
    for (int i = 0; i < names.size(); ++i)
    {
        // The index keeps the two ports of the same name apart. The callback copies this key,
        // since it outlives the loop's pass.
        const auto key = juce::String (i) + " " + names[i];
        bus->attach (names[i], [&, key] (const juce::MidiMessage& m)
                     {
                         const std::lock_guard<std::mutex> lock (mutex);
                         auto& bytes = received[key];
                         bytes.insert (bytes.end(), m.getRawData(), m.getRawData() + m.getRawDataSize());
                     });
    }
    MidiPorts::install (std::move (bus));

    openWizard();
    // No step was taken, so the resets come from closing alone and do not depend on a connection.
    closeWizard();

    // The lead-in, then the reset packet as nibble notes.
    std::vector<std::uint8_t> expected { 0x8F, 0x7F, 0x7F };
    std::vector<std::uint8_t> packet (10, 0x55);
    for (auto b : { (int) LumoBuild::manufacturerId, 0x03, 0x00, 0x49, 0x02, 0x00 })
        packet.push_back ((std::uint8_t) b);
    // The last byte is the low byte of the sum of the 16 before it. Ten times 0x55 is 850 and the
    // fixed bytes after the manufacturer's add 78, so it is (928 + manufacturerId) & 0xFF.
    int sum = 0;
    for (auto b : packet)
        sum += b;
    packet.push_back ((std::uint8_t) (sum & 0xFF));
    // MIDI data bytes must stay below 0x80, so each packet byte travels as a note-on carrying its
    // high and then its low four bits: 0x49 becomes 9F 04 09. The 17 bytes make 51, after the 3 of
    // the lead-in.
    for (auto b : packet)
        expected.insert (expected.end(), { 0x9F, (std::uint8_t) (b >> 4), (std::uint8_t) (b & 0x0F) });

    const std::lock_guard<std::mutex> lock (mutex);
    // Comparing the whole stream also rules out a second reset or stray bytes on the port.
    EXPECT_EQ (received["0 Zelko firmware upgrade"], expected);
    EXPECT_EQ (received["2 Zelko firmware upgrade"], expected) << "a second device with the same port name";
    EXPECT_EQ (received["4 USB Zelko firmware upgrade 2"], expected);
    // Looking up a port that received nothing creates an empty entry, so silence reads as empty.
    EXPECT_TRUE (received["1 K-Dorn"].empty());
    EXPECT_TRUE (received["3 zelko Firmware Upgrade"].empty());
}
