/*
 * Carries out the edits made in the panel and keeps its widgets in step with the editor's state. A
 * selector's choice or a reset goes through recordEdit, which captures the state before and after
 * the edit and stores the pair as an EditStep only when the two differ. Undo and redo restore one
 * of these snapshots and end in showRestoredState. The selected control is not stored anywhere: it
 * is the button whose toggle state is on. Widgets are refilled without notification, so that a
 * refresh does not come back through comboBoxChanged as a new edit.
 */
#include "ContentComponent.h"

#include "app/MappingEditor.h"
#include "app/SteloPlus.h"
#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"

// Editing: selecting a control, the selectors' choices, the steps of the undo history.

namespace
{
    // Indexed by Defa::selForMsgType, so the order must match its results. The texts are also
    // translation keys.
    const char strNCP[3][20] = { "Note Value", "CC Number", "Program Number" };
} // namespace

// One undo step, holding the whole state on both sides of an edit. It refers to the panel, so the
// history must not outlive it; the undo manager is a member of the panel for that reason.
class EditStep final : public juce::UndoableAction
{
public:
    EditStep (ContentComponent& p, MappingEditor::Snapshot b, MappingEditor::Snapshot a)
        : panel (p), before (std::move (b)), after (std::move (a)) {}

    // The undo manager calls this once while recording and again on each redo; only the later
    // calls restore a snapshot.
    bool perform() override
    {
        // The edit itself has already run when the step is recorded.
        if (std::exchange (firstPerform, false))
            return true;
        return show (after);
    }

    bool undo() override { return show (before); }

    // At 10 units a step, the manager's limit of 5000 units comes to 500 steps.
    int getSizeInUnits() override { return 10; }

private:
    bool show (const MappingEditor::Snapshot& snapshot)
    {
        // The state has to be restored first, because showRestoredState fills the widgets from it.
        MappingEditor::restore (snapshot);
        panel.showRestoredState();
        return true;
    }

    ContentComponent& panel;
    const MappingEditor::Snapshot before, after;
    bool firstPerform = true;
};

void ContentComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &trigModeBox)
    {
        recordEdit ("Trigger Mode", [this] { MappingEditor::chooseTriggerMode (trigModeBox.getSelectedId()); });
    }
    else if (box == &devStatusBox)
    {
        recordEdit ("Device Status", [this] { MappingEditor::chooseDeviceStatus (devStatusBox.getSelectedId()); });
    }
    else if (box == &modeBox)
    {
        recordEdit ("Mode", [this] {
            // The buttons stay bound to the previous mode's controls until refreshControls binds
            // them to the new map.
            MappingEditor::chooseMode (modeBox.getSelectedMode());
            refreshControls();
        });
    }
    else if (box == &chanBox)
    {
        if (auto* control = findSelectedControl())
            recordEdit ("Channel", [this, control] { control->setChan (chanBox.getSelectedId()); });
    }
    else if (box == &valueBox)
    {
        if (auto* control = findSelectedControl())
            recordEdit ("Value", [this, control] { control->setValue (valueBox.getMappedValue()); });
    }
}

void ContentComponent::recordEdit (const juce::String& name, const std::function<void()>& edit)
{
    auto before = MappingEditor::capture();
    edit();
    auto after = MappingEditor::capture();
    // Choosing the entry that is already set ends here, which also keeps the redo steps:
    // performing a new action would discard them.
    if (before == after)
        return;

    // Without a new transaction, successive edits would be joined and undone together. The undo
    // manager takes ownership of the step.
    undoManager.beginNewTransaction (name);
    undoManager.perform (new EditStep (*this, std::move (before), std::move (after)));
    updateUnsentMark();
}

bool ContentComponent::undo()
{
    return undoManager.undo();
}

bool ContentComponent::redo()
{
    return undoManager.redo();
}

void ContentComponent::showRestoredState()
{
    // refreshControls does not touch the mode selector, so it is set here. A notification would
    // record another edit in the middle of an undo.
    if (auto* s = stelo())
        modeBox.setSelectedItemIndex (s->getCurrentCtMode().type, juce::dontSendNotification);
    refreshControls();
}

void ContentComponent::selectControl (MappableButton& b)
{
    // Only one button may be on, since findSelectedControl returns the first one it meets and
    // edits go to that one.
    clearToggleStates();
    b.setToggleState (true, juce::dontSendNotification);
    b.grabKeyboardFocus();
    updAttrBoxesWith (b);
}

MappableButton* ContentComponent::findSelectedControl() const
{
    for (auto* child : controlSection.getChildren())
        if (auto* b = dynamic_cast<MappableButton*> (child); b != nullptr && b->getToggleState())
            return b;
    return nullptr;
}

void ContentComponent::clearToggleStates()
{
    for (auto* child : controlSection.getChildren())
        if (auto* b = dynamic_cast<MappableButton*> (child))
            b->setToggleState (false, juce::dontSendNotification);
}

void ContentComponent::updAttrBoxesWith (MappableButton& b)
{
    updWith (chanBox, b);
    updWith (valueBox, b);
}

void ContentComponent::updWith (MapComboBox& box, MappableButton& b)
{
    const int cid = b.getControlId();
    const int code = Defa::getMsgType (cid);

    // An unknown code falls back to the first entry.
    msgLabel.setText (TRANS (strNCP[Defa::selForMsgType (code)]), juce::dontSendNotification);
    valueBox.setTitle (msgLabel.getText());

    // The items and the value list are parallel and must be emptied together.
    box.clear (juce::dontSendNotification);
    box.get_values().clear();

    if (&box == &chanBox)
    {
        // The item id is the channel itself, which comboBoxChanged passes to setChan; the index is
        // one lower, so channel 10 is selected as index 9.
        for (int ch = 1; ch <= 16; ++ch)
            box.addItem (juce::String (ch), ch);
        box.setSelectedItemIndex (Defa::getChan (cid) - 1, juce::dontSendNotification);
    }
    else if (&box == &valueBox)
    {
        for (int i = 0; i < Defa::nSelsInFunc(); ++i)
        {
            // Entry i has the id i + 1, because a combo box reserves id 0 for no selection. Its
            // value is added at index i of the list, so a row and its value share one index.
            box.addItem (juce::String (i) + ") " + Defa::getName2 (i, code), i + 1);
            box.get_values().add (Defa::getValue (i));
        }
        box.setSelectedItemIndex (Defa::getMsVal (cid), juce::dontSendNotification);
    }

    b.updateText();
}

// Runs outside recordEdit, so unlike resetCurrentMode it records no undo step here.
void ContentComponent::resetAndStabilizeControls()
{
    MappingEditor::resetAndStabilize();
    refreshControls();
}

void ContentComponent::resetCurrentMode()
{
    recordEdit ("Reset", [this] {
        MappingEditor::resetCurrentMap();
        refreshControls();
    });
}

void ContentComponent::refreshControls()
{
    // The buttons are bound to the current map first, so that the selected one is up to date when
    // its selectors are refilled.
    controlSection.setButtonTypes();
    if (auto* selected = findSelectedControl())
        updAttrBoxesWith (*selected);

    // What the next send transmits; a reset or an undo changes these bytes too.
    trigModeBox.setSelectedItemIndex (curr[ImageOffset::triggerMode] != 0 ? 1 : 0, juce::dontSendNotification);
    // The image holds a byte and the selector two entries: 0 selects the first, anything else the
    // second.
    devStatusBox.setSelectedItemIndex (curr[ImageOffset::deviceStatus] != 0 ? 1 : 0, juce::dontSendNotification);
    updateUnsentMark();
}
