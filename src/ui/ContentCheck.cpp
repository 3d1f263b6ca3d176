/*
 * Runs the panel's side of a check of the unit: starts or ends it, shows each step as a notice,
 * colours the eight buttons by their marks and offers to send the mapping when something differed.
 * The session holds the check; the methods read its state anew on each call and keep only the
 * buttons' colours and descriptions. A finished check goes from showCheck() through a posted
 * message to showCheckSummary().
 */
#include "ContentComponent.h"

#include "QuickChoice.h"

#include "dialogs/Prompts.h"
#include "language/Language.h"

// Check Unit and the MIDI monitor as the panel shows them; their rules are the session's.

namespace
{
    const juce::Colour toPressColour (0xff4a90d9), matchedColour (0xff4caf50), differsColour (0xffe05050),
                       skippedColour (0xff9e9e9e);
} // namespace

// Works as a switch: called during a check, it ends it.
void ContentComponent::checkUnit()
{
    if (session.isChecking())
        return session.endCheck();
    if (const auto started = session.startCheck(); started.failed())
        return showPressNotice (Language::message (started.getErrorMessage()));
    // The presses come through the panel's input, which opens while the program is in front.
    unitPresses.update();
    // A refused input would leave the check waiting for presses that cannot come. An input that is
    // closed without having been refused does not end it.
    if (! unitPresses.isListening() && unitPresses.getRefusedPort() == session.getPort())
        session.failCheck (Language::tr ("The input of {port} cannot be opened: the check ended", { { "{port}", session.getPort() } }));
}

void ContentComponent::showCheck()
{
    const auto* check = session.getCheck();
    // The marks stay while the check runs and after it has finished; one that ended in any other
    // way clears them.
    markControls (session.isChecking() || (check != nullptr && check->getState() == UnitCheck::State::finished) ? check : nullptr);
    if (check == nullptr)
        return;

    if (session.isChecking())
    {
        auto text = check->prompt();
        if (const auto& taken = session.getLastTaken(); taken.line.isNotEmpty())
            text = taken.line + "\n" + text;
        pressNoticeHider.stopTimer(); // shown for as long as the step lasts
        pressNotice.setText (text + "\n" + TRANS ("S skips the button, Escape ends the check"), juce::dontSendNotification);
        // Taller than the usual 36 pixels, to hold the last result, the prompt and the key hint;
        // resized() below undoes it.
        pressNotice.setBounds (pressNotice.getBounds().withHeight (64));
        pressNotice.setVisible (true);
        pressNotice.toFront (false);
        juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high);
        return;
    }

    resized(); // the notice back to its own size
    if (check->getState() != UnitCheck::State::finished)
    {
        showPressNotice (check->summary());
        juce::AccessibilityHandler::postAnnouncement (check->summary(), juce::AccessibilityHandler::AnnouncementPriority::high);
        return;
    }
    pressNotice.setVisible (false);
    // After the press that ended it has been handled.
    juce::Component::SafePointer<ContentComponent> self (this);
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr)
            self->showCheckSummary();
    });
}

void ContentComponent::showCheckSummary()
{
    const auto* check = session.getCheck();
    // Asked again because this runs from a posted message, and another check may have begun since.
    if (check == nullptr || check->getState() != UnitCheck::State::finished)
        return;
    const auto text = check->summary() + "\n" + UnitCheck::notChecked();
    const auto title = TRANS ("Check Unit");
    if (check->count (UnitCheck::Mark::differs) > 0)
    {
        // Send Data one key away: Return.
        QuickChoice choice (text, { { TRANS ("Send Data"), 1 }, { TRANS ("Close"), 0 } });
        choice.getButton (0).addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
        // Returns only when the dialog is closed, so the marks can be read beside the summary and
        // are cleared afterwards.
        const int chosen = Prompts::showModalDialog (choice, title, this);
        markControls (nullptr);
        if (chosen == 1)
            sendMapping();
        return;
    }
    markControls (nullptr);
    Prompts::get().showMessageAsync (juce::MessageBoxIconType::InfoIcon, title, text);
}

// Sets colour and description of every button on each call, so nothing is left from the step
// before; nullptr restores the plain look and empties the descriptions.
void ContentComponent::markControls (const UnitCheck* check)
{
    for (int id = 1; id <= 8; ++id)
    {
        auto& b = controlSection.getButton (id);
        auto colour = plainControlColour;
        juce::String said;
        if (check != nullptr)
        {
            switch (check->markOf (id))
            {
                case UnitCheck::Mark::matched: colour = matchedColour; break;
                case UnitCheck::Mark::differs: colour = differsColour; break;
                case UnitCheck::Mark::skipped: colour = skippedColour; break;
                case UnitCheck::Mark::unchecked:
                    if (check->currentButton() == id)
                        colour = toPressColour;
                    break;
            }
            // The description says in words what the colour shows, for a screen reader.
            said = check->currentButton() == id ? TRANS ("press this button") : check->markText (id);
        }
        b.setColour (juce::TextButton::buttonColourId, colour);
        b.setDescription (said);
    }
}

void ContentComponent::showMidiMonitor()
{
    // Made at first use and kept, so later calls open the same window.
    if (monitorWindow == nullptr)
        monitorWindow = std::make_unique<MonitorWindow> (session);
    monitorWindow->open (this);
}
