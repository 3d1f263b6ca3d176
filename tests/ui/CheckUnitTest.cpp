// Check Unit, the MIDI monitor and Send Changes at Once in the editor, against the emulated K-Dorn.

#include "EditorFixture.h"

#include "app/MappingEditor.h"
#include "devices/VirtualDevices.h"
#include "support/AccessibilityRead.h"
#include "ui/EditorCommands.h"
#include "ui/QuickChoice.h"

namespace
{
    // Ctrl on Windows and Linux, Command on macOS.
    constexpr int command = juce::ModifierKeys::commandModifier;
} // namespace

// Runs the panel against the emulated K-Dorn, so that a test covers the whole way from a button
// press to the notice shown.
class EditorUnit : public PanelTest
{
protected:
    void SetUp() override
    {
        // Goes before the base's SetUp so that the emulated ports are there when the panel starts.
        // If it fails, the ASSERT returns at once and googletest skips the test's body, though
        // TearDown still runs.
        ASSERT_TRUE (VirtualDevices::install().wasOk());
        PanelTest::SetUp();
        // Answers for the desktop, so that a result does not hang on which window is in front
        // during the run.
        panel->getUnitPresses().setForegroundCheck ([] { return true; });
    }

    void TearDown() override
    {
        // Released while the emulated devices are still installed: the reverse of SetUp's order.
        panel = nullptr;
        VirtualDevices::uninstall();
        PanelTest::TearDown();
    }

    bool key (int code, int mods = 0) { return panel->keyPressed (juce::KeyPress (code, juce::ModifierKeys (mods), 0)); }

    // Order matters: the bus is flushed first, then the message loop runs, so that the panel has
    // dealt with the press before the caller's next check. A failed ASSERT leaves only this
    // helper; the test goes on.
    void press (int button)
    {
        ASSERT_TRUE (VirtualDevices::kdorn()->press (button));
        VirtualDevices::bus()->flush();
        pump (30);
    }

    // A hidden notice reads as empty, so a text left over in it does not count as shown.
    juce::String notice() { return panel->getPressNotice().isVisible() ? panel->getPressNotice().getText() : juce::String(); }
    juce::Colour colourOf (int id) { return control (id).findColour (juce::TextButton::buttonColourId); }

    EditorSession& session() { return panel->getSession(); }
};

TEST_F (EditorUnit, CheckUnitWalksTheEightButtonsMarksEachAndEndsWithSendDataOneKeyAway)
{
    session().choosePort ("K-Dorn");
    session().setValue (3, 24); // shown: CC 24 on button 3; the unit still sends CC 20 there
    // Taken from button 1 before any mark; the end of the test compares button 3 with it as well,
    // so both must look alike when unmarked.
    const auto plain = colourOf (1);

    EXPECT_TRUE (key ('u', command));
    EXPECT_TRUE (session().isChecking());
    EXPECT_TRUE (panel->getUnitPresses().isListening());
    EXPECT_TRUE (notice().startsWith ("Press button 1 on your K-Dorn\n")) << notice();
    EXPECT_NE (colourOf (1), plain) << "the button to press is marked";
    EXPECT_EQ (control (1).getDescription(), "press this button");

    // Buttons 1 and 2 send what is shown. Button 3 sends CC 20 where 24 is shown, and the check
    // still moves on to button 4.
    press (1);
    press (2);
    press (3);
    EXPECT_TRUE (notice().startsWith ("Button 3 differs: sent CC 20 on channel 1; shows CC 24 on channel 1\nPress button 4 on your K-Dorn"))
        << notice();
    EXPECT_EQ (control (3).getDescription(), "sent CC 20 on channel 1; shows CC 24 on channel 1");
    const auto matched = colourOf (1), differs = colourOf (3);
    EXPECT_NE (matched, plain);
    EXPECT_NE (differs, matched);

    juce::String firstChoice;
    // Queued before button 8 is pressed, because that press ends the check and brings up the
    // dialog. The answer is 1 only if the first button has Return as its shortcut, and 0 for any
    // other dialog.
    prompts.dialogAnswers.push_back ([&firstChoice] (juce::Component& c)
    {
        auto* choice = dynamic_cast<QuickChoice*> (&c);
        if (choice == nullptr)
            return 0;
        firstChoice = choice->getButton (0).getButtonText();
        // Return presses Send Data.
        return choice->getButton (0).isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)) ? 1 : 0;
    });
    for (int b = 4; b <= 8; ++b)
        press (b);
    pump (50);
    EXPECT_FALSE (session().isChecking());
    // Guards the size() - 2 below, which would wrap round with fewer than two prompts. The last
    // two are the check's dialog and then the box of the send it started.
    ASSERT_GE (prompts.shown.size(), 2u);
    EXPECT_EQ (prompts.shown[prompts.shown.size() - 2].title, "Check Unit");
    EXPECT_EQ (firstChoice, "Send Data");
    EXPECT_EQ (session().getCheck()->summary(), "1 of 8 buttons differs: Send Data brings the unit in line");
    EXPECT_EQ (prompts.last().title, "Send Mapping");
    EXPECT_EQ (prompts.last().text, "Done!");
    EXPECT_EQ (VirtualDevices::kdorn()->currentMapping(), MappingEditor::messageFor (CtMode (0)));
    EXPECT_EQ (colourOf (3), plain) << "the marks go with the summary";
}

TEST_F (EditorUnit, APressOfAnotherButtonSaysSoAndEscapeEndsTheCheck)
{
    session().choosePort ("K-Dorn");
    panel->checkUnit();
    // Button 1 is due, so this press is reported but not counted: the check later ends with 0 of 8
    // done.
    press (6);
    EXPECT_TRUE (notice().startsWith ("That was button 6: press button 1\nPress button 1 on your K-Dorn")) << notice();
    EXPECT_TRUE (session().isChecking());

    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (session().isChecking());
    EXPECT_EQ (notice(), "The check was ended after 0 of 8 buttons");

    // Another press selects its button again, as outside a check.
    press (6);
    ASSERT_NE (panel->findSelectedControl(), nullptr);
    EXPECT_EQ (panel->findSelectedControl()->getControlId(), 6);
}

TEST_F (EditorUnit, CheckUnitWithNoUnitOrAUnitUnpluggedSaysSoAndEnds)
{
    // Compared at the end: neither the refused check nor the one cut short may alter the mapping.
    const auto before = MappingEditor::capture();
    panel->runCommand (EditorCommands::checkUnit);
    EXPECT_EQ (notice(), "No device selected");
    EXPECT_EQ (session().getCheck(), nullptr);

    session().choosePort ("K-Dorn");
    panel->runCommand (EditorCommands::checkUnit);
    press (1);
    // Unplugs the unit in mid-check. The test does not tell the panel, so the loop runs for up to
    // 3 s until the session has noticed.
    VirtualDevices::kdorn()->detachPorts();
    EXPECT_TRUE (runLoopUntil ([this] { return ! session().isChecking(); }, 3000));
    EXPECT_EQ (notice(), "K-Dorn was unplugged: the check ended");
    EXPECT_TRUE (MappingEditor::capture() == before) << "nothing else changes";
}

TEST_F (EditorUnit, SendChangesAtOnceFromTheMenuSendsEachEditAndIsTickedThere)
{
    session().choosePort ("K-Dorn");
    // Fetches the menu afresh on each call, so that the tick read is the current one. Only the top
    // level is searched; a missing item reads as not ticked.
    auto ticked = [this]
    {
        const auto menu = panel->commandMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == EditorCommands::sendAtOnce)
                return it.getItem().isTicked;
        return false;
    };
    EXPECT_FALSE (ticked());
    EXPECT_TRUE (key ('s', command | juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (ticked());

    clickControl (2);
    choose (ui().chanBox, 6); // channel 7
    EXPECT_TRUE (runLoopUntil ([] { return VirtualDevices::kdorn()->currentMapping() == MappingEditor::messageFor (CtMode (0)); }, 2000));
    // Channels count from 0 in the message: list index 6, shown as channel 7, arrives as 6.
    EXPECT_EQ (VirtualDevices::kdorn()->currentMapping()[7], 6);
    EXPECT_FALSE (ui().sendBtn.isColourSpecified (juce::TextButton::buttonColourId)) << "nothing unsent";
    EXPECT_TRUE (prompts.shown.empty()) << "no box: nothing was pressed";

    // A unit that is not there: the failure in the notice, and the setting goes off.
    session().choosePort ("Gone");
    // Read straight after choosePort, with no loop run between: the failure has already switched
    // the setting off.
    EXPECT_FALSE (ticked());
    EXPECT_EQ (notice(), "Gone: device does not exist: \"Send Changes at Once\" is off");
}

TEST_F (EditorUnit, TheMidiMonitorListsThePressesAndPausesClearsCopiesAndSaves)
{
    session().choosePort ("K-Dorn");
    panel->getUnitPresses().update();
    accessibility::ignoreXErrorsAsTheApplicationDoes(); // the window is a real one
    EXPECT_TRUE (key ('m', command));
    auto* window = panel->getMonitorWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "MIDI Monitor");
    auto& monitor = window->getMonitor();
    auto parts = monitor.widgets();

    press (3);
    monitor.refresh();
    ASSERT_EQ (parts.lines.getModel()->getNumRows(), 1);
    EXPECT_TRUE (parts.status.getText().startsWith ("What K-Dorn sends")) << parts.status.getText();
    auto& store = session().getMonitor();
    // The first column is cut off at the tab and only the rest compared; text (false) is the plain
    // form, text (true) the one with hex.
    EXPECT_EQ (store[0].text (false).fromFirstOccurrenceOf ("\t", false, false), "IN\tK-Dorn\tCC 20, value 127, channel 1\tbutton 3");

    // triggerClick() only posts the click, so the loop must run before button 4 is pressed, or
    // that press would come before the pause.
    parts.pause.triggerClick();
    pump (10);
    press (4);
    monitor.refresh();
    EXPECT_EQ (store.size(), 1u);
    parts.pause.triggerClick();
    pump (10);
    // Button 4's message was counted but not stored; on resuming, the count becomes a line of its
    // own, so the store goes from one line to two.
    EXPECT_EQ (store[1].words.message, "1 messages came while paused");

    parts.hex.setToggleState (true, juce::sendNotificationSync);
    parts.lines.selectRow (0);
    monitor.copySelected();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), store[0].text (true) + "\n");

    const auto file = settingsDir.getChildFile ("monitor.txt");
    prompts.fileAnswers.push_back (file);
    monitor.saveAsText();
    EXPECT_EQ (file.loadFileAsString(), store.copy ({ 0, 1 }, true));
    prompts.fileAnswers.push_back (settingsDir.getChildFile ("gone/monitor.txt"));
    monitor.saveAsText();
    EXPECT_EQ (prompts.last().title, "Save MIDI Monitor");
    EXPECT_TRUE (prompts.last().text.endsWith ("could not be saved: its folder does not exist")) << prompts.last().text;

    parts.clear.triggerClick();
    pump (10);
    EXPECT_EQ (parts.lines.getModel()->getNumRows(), 0);

    // Escape hides the window and also stops the recording, so the press of button 5 below leaves
    // the store empty.
    EXPECT_TRUE (monitor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (session().isMonitoring());
    press (5);
    monitor.refresh();
    EXPECT_EQ (store.size(), 0u);
}
