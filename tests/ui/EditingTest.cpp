/*
 * Follows edits through the panel: a choice in a selector changes the image in curr and the map in
 * the state's tree, and buttons and selectors show the result. The tests act through the boxes,
 * the keyboard or the session, then read all three places to see that they agree. The trigger mode
 * and the device status are the exception, as they have no place in the map. Control ids run from
 * 1, so control n has its bytes at offset n - 1 of the channels and values.
 */
#include "EditorFixture.h"

#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"
#include "model/Tags.h"
#include "ui/AboutComponent.h"

namespace
{
    // Counts lit buttons, to show that selecting one control releases the one before.
    int selectedCount (ControlSection& section)
    {
        int n = 0;
        for (int id = 1; id <= 8; ++id)
            n += section.getButton (id).getToggleState() ? 1 : 0;
        return n;
    }
} // namespace

TEST_F (PanelTest, SelectingAControlFillsTheSelectorsFromTheImage)
{
    auto p = ui();
    clickControl (3);

    EXPECT_EQ (panel->findSelectedControl(), &control (3));
    EXPECT_EQ (p.msgLabel.getText(), "CC Number");
    EXPECT_EQ (p.chanBox.getNumItems(), 16);
    EXPECT_EQ (p.chanBox.getText(), "1");
    EXPECT_EQ (p.valueBox.getNumItems(), 128);
    // The items stand in value order from 0, so an item's index is the value itself: control 3
    // starts with 20.
    EXPECT_EQ (p.valueBox.getSelectedItemIndex(), 20);
    // "--" stands where the controller number has no name; 16, below, has one.
    EXPECT_EQ (p.valueBox.getText(), "20) --");
    EXPECT_EQ (p.valueBox.getMappedValue(), 20);

    clickControl (5);
    EXPECT_EQ (p.valueBox.getText(), "16) Gp Control #1");
    EXPECT_EQ (selectedCount (p.controlSection), 1);
    EXPECT_EQ (panel->findSelectedControl(), &control (5));
}

TEST_F (PanelTest, ValueSelectorNamesNotesInANoteMode)
{
    chooseMode (1); // Ableton Live
    clickControl (1);
    EXPECT_EQ (ui().msgLabel.getText(), "Note Value");
    EXPECT_EQ (ui().valueBox.getSelectedItemIndex(), 40);
    // The same list names notes here, because the mode sends notes: 40 is E(2), as 60 is C(4).
    EXPECT_EQ (ui().valueBox.getText(), "40)  E(2)");
}

TEST_F (PanelTest, ChannelAndValueChoicesWriteImageAndMap)
{
    auto p = ui();
    clickControl (2);

    // Item 9 is channel 10: the image keeps 9 and the map keeps 10.
    choose (p.chanBox, 9); // channel 10
    EXPECT_EQ (curr[ImageOffset::channels + 1], 9);
    EXPECT_EQ (controlProperty (2, Tags::chan), 10);

    choose (p.valueBox, 64);
    EXPECT_EQ (curr[ImageOffset::values + 1], 64);
    EXPECT_EQ (controlProperty (2, Tags::value), 64);
    // The button's caption follows the value at once.
    EXPECT_EQ (control (2).getButtonText(), "CC64");

    // Other controls keep their bytes.
    EXPECT_EQ (curr[ImageOffset::values + 0], 23);
    EXPECT_EQ (curr[ImageOffset::channels + 0], 0);
}

TEST_F (PanelTest, SelectorsDoNothingWithoutASelectedControl)
{
    // The boxes are empty until a control is chosen; a stray notification must not write anything.
    ui().chanBox.addItem ("5", 5);
    // Sends the change notification with no control selected; the image must still equal the
    // start-up bytes.
    choose (ui().chanBox, 0);
    EXPECT_EQ (imageBytes(), std::vector<int> (gtr0, gtr0 + imageSize));
}

TEST_F (PanelTest, AModeShownAgainShowsWhatItWasLeftWith)
{
    auto p = ui();
    chooseMode (2); // Logic
    EXPECT_EQ (state().getCurrentCtMode().type, 2);
    EXPECT_EQ (valueBytes(), (std::vector<int> { 89, 88, 86, 95, 91, 92, 93, 94 })) << "its factory map is its template";
    clickControl (1);
    choose (p.valueBox, 100);
    EXPECT_EQ (control (1).getButtonText(), " E(7)");

    // Going to another mode and back makes the panel rebuild the image. The 100 must come from the
    // map; a fresh template would show 89 again.
    chooseMode (5); // CC
    chooseMode (2); // back to Logic
    EXPECT_EQ (valueBytes(), (std::vector<int> { 100, 88, 86, 95, 91, 92, 93, 94 })) << "what the map holds, and so what is sent";
    EXPECT_EQ (controlProperty (1, Tags::value), 100);
    EXPECT_EQ (p.valueBox.getSelectedItemIndex(), 100) << "the selection survives and shows the image";
    EXPECT_EQ (panel->findSelectedControl(), &control (1));
}

TEST_F (PanelTest, UserModesShowTheirOwnMaps)
{
    chooseMode (2); // Logic
    chooseMode (4); // Note: its factory map, the "GTR" values of start-up
    EXPECT_EQ (valueBytes(), (std::vector<int> { 23, 24, 20, 21, 16, 17, 18, 19 }));
    // The message type is the upper half of the MIDI status byte: 9 for note on, and below 12 for
    // program change and 11 for control change.
    EXPECT_EQ (curr[ImageOffset::messageType], 9);
    EXPECT_EQ (curr[ImageOffset::modeNumber], 4);
    EXPECT_EQ (control (1).getButtonText(), " B(0)");

    chooseMode (6); // Program
    EXPECT_EQ (curr[ImageOffset::messageType], 12);
    EXPECT_EQ (buttonTexts (ui().controlSection)[0], "PC.23");

    chooseMode (5); // CC
    EXPECT_EQ (curr[ImageOffset::messageType], 11);
    EXPECT_EQ (curr[ImageOffset::modeNumber], 5);
    // The tree records the current mode by name.
    EXPECT_EQ (state().getModes().getProperty ("current").toString(), "CC");
}

TEST_F (PanelTest, TriggerModeAndDeviceStatusLiveOnlyInTheImage)
{
    auto p = ui();
    choose (p.trigModeBox, 1); // Toggle
    EXPECT_EQ (curr[ImageOffset::triggerMode], 0x55);
    choose (p.devStatusBox, 1); // Slave
    EXPECT_EQ (curr[ImageOffset::deviceStatus], 1);

    // This load replaces the channels and values but must leave the two bytes set above as they
    // are.
    chooseMode (2); // a template load keeps them
    EXPECT_EQ (curr[ImageOffset::triggerMode], 0x55);
    EXPECT_EQ (curr[ImageOffset::deviceStatus], 1);
    EXPECT_EQ (curr[ImageOffset::values], 89);

    choose (p.trigModeBox, 0);
    EXPECT_EQ (curr[ImageOffset::triggerMode], 0);
    choose (p.devStatusBox, 0);
    EXPECT_EQ (curr[ImageOffset::deviceStatus], 0);
}

TEST_F (PanelTest, ResetKeyReachesThePanelThroughAFocusedControl)
{
    auto p = ui();
    // Gives the reset something to clear: this choice, and the value of control 4 further down.
    choose (p.trigModeBox, 1);
    chooseMode (2); // Logic
    clickControl (4);
    choose (p.valueBox, 7);

    // The key travels up from the focused control, as the window's peer delivers it.
    const juce::KeyPress r ('r');
    bool consumed = false;
    // Offers the key to the control and then to each parent in turn until one takes it. The panel
    // acts on R but returns false, so the walk goes on to the top.
    for (juce::Component* c = &control (4); c != nullptr && ! consumed; c = c->getParentComponent())
        consumed = c->keyPressed (r);
    EXPECT_FALSE (consumed) << "R must still reach the window";

    EXPECT_EQ (valueBytes(), (std::vector<int> { 89, 88, 86, 95, 91, 92, 93, 94 })) << "the image the Logic template";
    // 95 is the Logic value of control 4, back in place of the 7 chosen above.
    EXPECT_EQ (controlProperty (4, Tags::value), 95) << "the map holds what the button shows";
    EXPECT_EQ (curr[ImageOffset::triggerMode], 0);
    EXPECT_EQ (curr[ImageOffset::deviceStatus], 0);
    EXPECT_EQ (p.valueBox.getSelectedItemIndex(), 95);
    EXPECT_EQ (state().getCurrentCtMode().type, 2);
}

TEST_F (PanelTest, AfterResetTheSelectorsAndTheSavedFileShowWhatIsSent)
{
    auto p = ui();
    chooseMode (2); // Logic
    choose (p.trigModeBox, 1); // Toggle
    choose (p.devStatusBox, 1); // Slave
    clickControl (3);
    // Item 4 is channel 5. With the value 60 it makes control 3 differ from the template in both
    // respects.
    choose (p.chanBox, 4);
    choose (p.valueBox, 60);

    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('R')));

    // The selectors show bytes 23 and 24, which the next send transmits.
    EXPECT_EQ (curr[ImageOffset::triggerMode], 0);
    EXPECT_EQ (curr[ImageOffset::deviceStatus], 0);
    EXPECT_EQ (p.trigModeBox.getText(), "Trigger");
    EXPECT_EQ (p.devStatusBox.getText(), "Master");

    // A saved file holds the labels' values, not the "GTR" ones.
    const auto file = settingsDir.getChildFile ("after-reset.lumo");
    prompts.fileAnswers.push_back (file);
    click (p.saveBtn);
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    juce::StringArray saved;
    // Collects channel/value pairs in file order, so one comparison covers all eight controls and
    // their sequence.
    for (auto* c : xml->getChildByName ("controls")->getChildIterator())
        saved.add (c->getStringAttribute ("chan") + "/" + c->getStringAttribute ("value"));
    // The third pair is 1/86: neither the edited 5/60 nor the start-up value 20 has got into the
    // file.
    EXPECT_EQ (saved.joinIntoString (" "), "1/89 1/88 1/86 1/95 1/91 1/92 1/93 1/94");
    EXPECT_EQ (buttonTexts (p.controlSection)[2], juce::String (NOTE[86]));
}

TEST_F (PanelTest, F1OpensTheAboutBoxAndOtherKeysDoNothing)
{
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('x')));
    EXPECT_TRUE (prompts.shown.empty());

    // F1 also returns false although it opens the box, so the return value doesn't tell whether
    // the panel acted.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));
    // Fatal, because launched[0] is read next. The script keeps the launched content, so its type
    // can be checked.
    ASSERT_EQ (prompts.launched.size(), 1u);
    EXPECT_NE (dynamic_cast<AboutComponent*> (prompts.launched[0].get()), nullptr);
    EXPECT_EQ (prompts.last().title, "About K-Dorn Lumo");
}

TEST_F (PanelTest, WhatTheSessionChangesShowsInThePanelWhoeverChangedIt)
{
    auto p = ui();
    clickControl (2);
    auto& session = panel->getSession();

    // Goes to the session directly, past the panel's boxes, so the panel can learn of the change
    // only from the session. The arguments are the control's id and the channel counted from 1.
    session.setChannel (2, 7);
    EXPECT_EQ (p.chanBox.getText(), "7");
    session.setValue (2, 64);
    EXPECT_EQ (control (2).getButtonText(), "CC64");
    session.chooseMode (CtMode (1));
    EXPECT_EQ (p.modeBox.getSelectedItemIndex(), 1);
    EXPECT_EQ (p.msgLabel.getText(), "Note Value");
    session.chooseTriggerMode (2);
    EXPECT_EQ (p.trigModeBox.getSelectedId(), 2);
    // Undo takes back the last step only, the trigger mode, and has to reach the panel in the same
    // way as an edit.
    ASSERT_TRUE (session.undo());
    EXPECT_EQ (p.trigModeBox.getSelectedId(), 1);

    session.choosePort ("K-Dorn");
    EXPECT_TRUE (p.sendBtn.getTooltip().contains ("K-Dorn"));
    EXPECT_EQ (p.sendBtn.getDescription(), "Not yet sent to K-Dorn");
}
