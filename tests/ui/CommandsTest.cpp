/*
 * Presses the panel's connect, send, save and load buttons and checks the prompts, the image and
 * the map that result. No real dialog or file chooser opens: a test queues its answer first, the
 * click uses it up, and what was shown is kept in order in prompts.shown. A file chooser with no
 * answer queued counts as cancelled. The count of prompts matters as much as their text, since a
 * successful save or load shows nothing beyond its chooser.
 */
#include "EditorFixture.h"

#include "midi/DeviceImage.h"
#include "model/Tags.h"
#include "ports/VirtualBus.h"
#include "widgets/PortChooser.h"
#include "support/RecordingDevice.h"

using What = ScriptedPrompts::What;

TEST_F (PanelTest, SendWithoutAPortSaysSo)
{
    click (ui().sendBtn);
    ASSERT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (prompts.last().what, What::messageAsync);
    EXPECT_EQ (prompts.last().kind, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (prompts.last().title, "Send Mapping");
    EXPECT_EQ (prompts.last().text, "No device selected");
}

TEST_F (PanelTest, ConnectThenSendDeliversTheImage)
{
    // Created before the connect, so the port exists when the chooser and then the send look for
    // it.
    RecordingDevice device ("K-Dorn");
    chooseMode (1);

    // The chooser already names the device, so the lambda only checks that and returns 1 to
    // accept. Line by line the click then stores the name as the current port.
    prompts.dialogAnswers.push_back ([] (juce::Component& content)
                                     {
                                         auto& chooser = dynamic_cast<DeviceSelectComponent&> (content);
                                         EXPECT_EQ (chooser.deviceName, "K-Dorn");
                                         return 1;
                                     });
    click (ui().connectBtn);
    EXPECT_EQ (prompts.last().what, What::dialog);
    EXPECT_EQ (prompts.last().title, "Select your device");
    EXPECT_EQ (state().getCurrentOutputDevice(), "K-Dorn");

    click (ui().sendBtn);
    EXPECT_EQ (prompts.last().title, "Send Mapping");
    EXPECT_EQ (prompts.last().text, "Done!");

    const auto got = device.messages();
    // Fatal, because got[0] is read below.
    ASSERT_EQ (got.size(), 1u);
    // The bytes are widened to int to match imageBytes(), which also makes a failure print numbers
    // instead of characters.
    EXPECT_EQ (std::vector<int> (got[0].begin(), got[0].end()), imageBytes());
    EXPECT_EQ (got[0][ImageOffset::modeNumber], 1);
}

TEST_F (PanelTest, ClosingThePortChooserKeepsTheStoredPort)
{
    // The stored name differs from the "K-Dorn" of the test above, so a chooser that stored
    // something on cancel would show up here.
    state().setCurrentOutputDevice ("K-Dorn 2");
    prompts.dialogAnswers.push_back ([] (juce::Component&) { return 0; });
    click (ui().connectBtn);
    EXPECT_EQ (state().getCurrentOutputDevice(), "K-Dorn 2");
}

TEST_F (PanelTest, SaveWritesTheCurrentMapAndCancelDoesNothing)
{
    // No file is queued, so this first click is the cancelled one.
    click (ui().saveBtn);
    EXPECT_EQ (prompts.last().what, What::saveChooser);
    EXPECT_EQ (prompts.last().title, "Save Mapping");
    EXPECT_EQ (prompts.last().text, "*.lumo");
    EXPECT_EQ (prompts.shown.size(), 1u) << "a cancelled chooser shows nothing more";

    chooseMode (2);
    const auto file = settingsDir.getChildFile ("logic.lumo");
    prompts.fileAnswers.push_back (file);
    click (ui().saveBtn);
    // One more entry, the second chooser: a successful save is silent.
    EXPECT_EQ (prompts.shown.size(), 2u);
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // The file names its mode by text, not by number.
    EXPECT_EQ (xml->getStringAttribute ("mode"), "Logic");

    // A folder cannot be written as a file.
    prompts.fileAnswers.push_back (settingsDir);
    // The chooser is shown first and the failure message after it, so last() is the message.
    click (ui().saveBtn);
    EXPECT_EQ (prompts.last().what, What::messageAsync);
    EXPECT_EQ (prompts.last().title, "Save Mapping");
    EXPECT_EQ (prompts.last().text, "Failed to write mapping file");
}

TEST_F (PanelTest, LoadMakesTheFilesModeCurrentAndShowsIt)
{
    // A "Live" map with control 1 on channel 3, value 60.
    chooseMode (1);
    // Edits the tree directly, past the panel and its image. setProperty returns the tree, which
    // allows the chain, and the null undo manager keeps the edit out of an undo history.
    state().getCurrentMap().getControlById (1).setProperty (Tags::chan, 3, nullptr).setProperty (Tags::value, 60, nullptr);
    const auto file = settingsDir.getChildFile ("live.lumo");
    ASSERT_TRUE (state().saveCurrentMapping (file).wasOk());

    // Another mode has to be current, or the load would have nothing to switch. Control 1 is
    // selected to see its selectors refreshed.
    chooseMode (5); // CC
    clickControl (1);
    prompts.fileAnswers.push_back (file);
    click (ui().loadBtn);

    EXPECT_EQ (prompts.shown.front().what, What::openChooser);
    EXPECT_EQ (prompts.shown.front().title, "Load Mapping");
    EXPECT_EQ (prompts.shown.size(), 1u) << "no message on success";
    EXPECT_EQ (ui().modeBox.getText(), "Ableton Live");
    EXPECT_EQ (curr[ImageOffset::modeNumber], 1);
    // Channel 3 in the map is byte 2 in the image, which counts from 0; the value 60 is stored
    // unchanged and reads C(4) as a note.
    EXPECT_EQ (curr[ImageOffset::channels], 2);
    EXPECT_EQ (curr[ImageOffset::values], 60);
    EXPECT_EQ (control (1).getButtonText(), " C(4)");
    EXPECT_EQ (ui().chanBox.getText(), "3") << "the selected control shows the loaded values";
}

TEST_F (PanelTest, LoadingSomethingThatIsNotXmlChangesNothing)
{
    chooseMode (2);
    clickControl (2);
    const auto before = imageBytes();
    // A ValueTree is a reference to shared data. Without createCopy the later comparison would
    // hold the tree against itself.
    const auto modesBefore = state().getModes().createCopy();

    const auto file = settingsDir.getChildFile ("notes.lumo");
    file.replaceWithText ("this is not a mapping");
    prompts.fileAnswers.push_back (file);
    click (ui().loadBtn);

    EXPECT_EQ (prompts.last().what, What::messageAsync);
    EXPECT_EQ (prompts.last().title, "Load Mapping");
    EXPECT_EQ (prompts.last().text, "Could not load mapping data");
    EXPECT_EQ (imageBytes(), before);
    EXPECT_TRUE (state().getModes().isEquivalentTo (modesBefore));
    EXPECT_EQ (ui().modeBox.getText(), "Logic");
    // 88 is the Logic value of control 2, so the selector still shows what was there before the
    // failed load.
    EXPECT_EQ (ui().valueBox.getSelectedItemIndex(), 88);

    // Cancelling the chooser does nothing at all.
    click (ui().loadBtn);
    // The chooser is the last thing shown, so no message followed the cancel.
    EXPECT_EQ (prompts.last().what, What::openChooser);
}
