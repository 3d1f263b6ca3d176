/*
 * Runs the editor's undo and redo through the panel's own keys and compares complete snapshots of
 * its state. Edits work on shared data, the byte image `curr` and the maps held by the SteloPlus
 * instance, while the boxes and labels show it; a snapshot joins all of these, so a step that
 * restores one and forgets another is noticed. The tests cover the whole way back and forth, the
 * data left after an undo, and actions that must not become steps.
 */
#include "EditorFixture.h"

#include "midi/DeviceImage.h"

namespace
{
    /** Everything the user sees or sends: image, maps, labels and selectors. */
    juce::String seen (ContentComponent& panel)
    {
        auto p = panel.parts();
        auto* state = SteloPlus::singletonHolder.get();
        return juce::String::toHexString (curr, imageSize) + "\n"
               + state->getModes().toXmlString (juce::XmlElement::TextFormat().singleLine()) + "\n"
               + buttonTexts (p.controlSection).joinIntoString ("|") + "\n"
               + p.trigModeBox.getText() + "|" + p.devStatusBox.getText() + "|" + p.modeBox.getText() + "|"
               + p.chanBox.getText() + "|" + p.valueBox.getText() + "|" + p.msgLabel.getText();
    }
} // namespace

class UndoTest : public PanelTest
{
protected:
    // Returns whether the panel took the key. Modifiers are given as commandModifier, which JUCE
    // maps to Cmd on macOS and Ctrl elsewhere.
    bool key (int code, juce::ModifierKeys mods) { return panel->keyPressed (juce::KeyPress (code, mods, 0)); }

    static inline const juce::ModifierKeys command { juce::ModifierKeys::commandModifier };
    static inline const juce::ModifierKeys commandShift { juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier };
};

TEST_F (UndoTest, EveryEditIsOneStepBackAndForth)
{
    auto p = ui();
    clickControl (3); // selecting is no edit
    const auto file = settingsDir.getChildFile ("live.lumo");
    file.replaceWithText ("<map mode=\"Live\"><controls><control id=\"3\" chan=\"7\" value=\"50\"/></controls></map>");

    // The order counts, as each edit starts from what the one before left: "value in Logic" needs
    // the mode chosen two steps earlier.
    const std::vector<std::pair<const char*, std::function<void()>>> edits {
        { "channel", [&] { choose (p.chanBox, 4); } },
        { "value", [&] { choose (p.valueBox, 60); } },
        { "mode", [&] { chooseMode (2); } },
        { "trigger mode", [&] { choose (p.trigModeBox, 1); } },
        { "device status", [&] { choose (p.devStatusBox, 1); } },
        { "value in Logic", [&] { choose (p.valueBox, 70); } },
        { "reset", [&] { panel->keyPressed (juce::KeyPress ('r')); } },
        { "user mode", [&] { chooseMode (5); } },
        { "load", [&] { prompts.fileAnswers.push_back (file); click (p.loadBtn); } },
    };

    // states[i] is the state before edit i and states[i + 1] the one after it, so nine edits give
    // ten states.
    std::vector<juce::String> states { seen (*panel) };
    for (const auto& [name, edit] : edits)
    {
        edit();
        states.push_back (seen (*panel));
        // An edit without effect would make no step and shift every comparison below by one.
        ASSERT_NE (states.back(), states[states.size() - 2]) << name << " changed nothing";
    }

    // Counts from size() down to 1, because an unsigned index cannot pass below zero to end the
    // loop.
    for (size_t i = edits.size(); i > 0; --i)
    {
        ASSERT_TRUE (key ('Z', command)) << "undo keys are the panel's";
        EXPECT_EQ (seen (*panel), states[i - 1]) << "undoing " << edits[i - 1].first;
    }
    EXPECT_FALSE (panel->getSession().undo()) << "nothing before the first edit";
    EXPECT_EQ (seen (*panel), states.front());

    for (size_t i = 0; i < edits.size(); ++i)
    {
        // Takes the two redo keys in turn: Shift with Z for even steps, Y for odd ones.
        key (i % 2 == 0 ? 'Z' : 'Y', i % 2 == 0 ? commandShift : command);
        EXPECT_EQ (seen (*panel), states[i + 1]) << "redoing " << edits[i].first;
    }
    EXPECT_FALSE (panel->getSession().redo());
}

TEST_F (UndoTest, UndoneStateIsWhatIsSentAndSaved)
{
    auto p = ui();
    clickControl (1);
    choose (p.valueBox, 64);
    chooseMode (5); // CC shows its own map
    choose (p.valueBox, 99);

    key ('z', command);
    // Only the choice of 99 is taken back: mode 5 stays, with 23 for button 1 in the image, the
    // map and the box alike.
    EXPECT_EQ (curr[ImageOffset::values], 23);
    EXPECT_EQ (controlProperty (1, Tags::value), 23) << "the CC map as it was before the edit";
    EXPECT_EQ (p.valueBox.getSelectedItemIndex(), 23);

    // An edit after an undo drops the steps that were undone.
    choose (p.valueBox, 10);
    EXPECT_FALSE (panel->getSession().redo());
    key ('z', command);
    // The first undo takes back the 10, the second the change to mode 5, which brings back GTR
    // with its 64.
    key ('z', command);
    EXPECT_EQ (state().getCurrentCtMode().type, 0);
    EXPECT_EQ (p.modeBox.getText(), "GTR");
    EXPECT_EQ (controlProperty (1, Tags::value), 64);
    EXPECT_EQ (curr[ImageOffset::modeNumber], 0);
}

TEST_F (UndoTest, ChoicesThatChangeNothingAndFailedLoadsAreNoSteps)
{
    auto p = ui();
    choose (p.trigModeBox, 0); // already "Trigger"
    panel->keyPressed (juce::KeyPress ('r')); // factory state already
    const auto bad = settingsDir.getChildFile ("bad.lumo");
    bad.replaceWithText ("not xml");
    prompts.fileAnswers.push_back (bad);
    // The file is no XML, so the load fails before it can count as an edit.
    click (p.loadBtn);

    EXPECT_FALSE (panel->getSession().canUndo());
    EXPECT_FALSE (key ('x', command));
}
