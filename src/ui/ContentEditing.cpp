/*
 * Carries the selectors' choices into the session and the session's state back into the widgets.
 * The selection has no field of its own: it is the toggle state of the buttons on the surface, set
 * by selectControl and read back by findSelectedControl. The way back runs from sessionChanged
 * through refreshControls to updWith, which set the widgets without notification, so that a
 * refresh does not return as a new choice.
 */
#include "ContentComponent.h"

#include "app/SteloPlus.h"
#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"

// Editing: selecting a control, the selectors' choices into the session, the widgets following it.

namespace
{
    const char strNCP[3][20] = { "Note Value", "CC Number", "Program Number" };
} // namespace

void ContentComponent::comboBoxChanged (juce::ComboBox* box)
{
    // The control is looked up only after the three selectors that need none, and it stays in
    // scope for the last branch. With no button selected, a channel or value choice changes
    // nothing.
    if (box == &trigModeBox)
        session.chooseTriggerMode (trigModeBox.getSelectedId());
    else if (box == &devStatusBox)
        session.chooseDeviceStatus (devStatusBox.getSelectedId());
    else if (box == &modeBox)
        session.chooseMode (modeBox.getSelectedMode());
    else if (auto* control = findSelectedControl(); control != nullptr && box == &chanBox)
        session.setChannel (control->getControlId(), chanBox.getSelectedId());
    else if (control != nullptr && box == &valueBox)
        session.setValue (control->getControlId(), valueBox.getMappedValue());
}

void ContentComponent::sessionChanged (int what)
{
    // refreshControls ends with updateUnsentMark itself, so the mark is brought up to date once on
    // either path.
    if ((what & EditorSession::maps) != 0)
        refreshControls();
    else
        updateUnsentMark();
    if ((what & EditorSession::check) != 0)
        showCheck();
    if ((what & EditorSession::atOnce) != 0 && session.getAtOnceFailure().isNotEmpty())
        showPressNotice (Language::tr ("{failure}: \"Send Changes at Once\" is off",
                                       { { "{failure}", Language::message (session.getAtOnceFailure()) } }));
}

void ContentComponent::selectControl (MappableButton& b)
{
    // Clearing comes first because findSelectedControl returns the first toggled button it meets;
    // a second one left on could hide the new choice.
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

    box.clear (juce::dontSendNotification);
    // The values run parallel to the items, so both are emptied together; old values left here
    // would shift the new ones.
    box.get_values().clear();

    if (&box == &chanBox)
    {
        for (int ch = 1; ch <= 16; ++ch)
            box.addItem (juce::String (ch), ch);
        // Channels count from 1, item indexes from 0: channel 10 selects index 9, whose item id is
        // 10, the number comboBoxChanged passes to the session.
        box.setSelectedItemIndex (Defa::getChan (cid) - 1, juce::dontSendNotification);
    }
    else if (&box == &valueBox)
    {
        for (int i = 0; i < Defa::nSelsInFunc(); ++i)
        {
            box.addItem (juce::String (i) + ") " + Defa::getName2 (i, code), i + 1);
            box.get_values().add (Defa::getValue (i));
        }
        box.setSelectedItemIndex (Defa::getMsVal (cid), juce::dontSendNotification);
    }

    b.updateText();
}

void ContentComponent::refreshControls()
{
    if (auto* s = stelo())
        modeBox.setSelectedItemIndex (s->getCurrentCtMode().type, juce::dontSendNotification);
    // The buttons are bound to the current map before the selectors read the selected one.
    controlSection.setButtonTypes();
    if (auto* selected = findSelectedControl())
        updAttrBoxesWith (*selected);

    // What the next send transmits; a reset or an undo changes these bytes too.
    trigModeBox.setSelectedItemIndex (curr[ImageOffset::triggerMode] != 0 ? 1 : 0, juce::dontSendNotification);
    devStatusBox.setSelectedItemIndex (curr[ImageOffset::deviceStatus] != 0 ? 1 : 0, juce::dontSendNotification);
    updateUnsentMark();
}
