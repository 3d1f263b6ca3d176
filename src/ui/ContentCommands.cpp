/*
 * Carries out the panel's commands: each flow asks for a port, file or choice, hands it to the
 * session and shows the outcome in a message. Files opened by dialog or dropped on the panel meet
 * in openMappingFile(), and both exports share exportModes(), which differs only by the writer
 * passed in. Cancelling any question ends the flow without a message and without touching the
 * session. updateUnsentMark() keeps the send button's colour, tooltip and description in step with
 * the session.
 */
#include "ContentComponent.h"

#include "widgets/PortChooser.h"
#include "EditorCommands.h"
#include "QuickChoice.h"

#include "app/SteloPlus.h"
#include "language/Language.h"
#include "dialogs/Prompts.h"
#include "sheet/Sheet.h"
#include "upgrade/Product.h"
#include "zelko/FirmwareUpgrade.h"

// The flows of the panel's commands: each asks what it needs through the prompts, calls the
// session and shows the result.

namespace
{
    const juce::Colour unsentColour (0xffe8a33d);
} // namespace

void ContentComponent::chooseOutputPort()
{
    DeviceSelectComponent chooser;
    // Only a positive result counts as a choice; otherwise the port in use stays.
    if (Prompts::showModalDialog (chooser, TRANS ("Select your device"), this) > 0)
        session.choosePort (chooser.deviceName);
}

void ContentComponent::sendMapping()
{
    if (session.isSendingAll()) // the device takes one message at a time
        return;
    const auto result = session.sendData();
    Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Send Mapping"),
                                     result.failed() ? Language::message (result.getErrorMessage()) : TRANS ("Done!"));
}

void ContentComponent::loadMapping()
{
    const auto file = Prompts::get().chooseFileToOpen (TRANS ("Load Mapping"), "*.lumo", session.startFolder());
    if (file.has_value())
        openMappingFile (*file);
}

void ContentComponent::openMappingFile (const juce::File& file)
{
    // The title follows the file and not the command, as a dropped file comes here too and either
    // open dialog may return either kind.
    const auto title = EditorSession::isSysexFile (file) ? TRANS ("Import SysEx File") : TRANS ("Load Mapping");
    if (const auto result = session.open (file); result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, title, Language::message (result.getErrorMessage()));
}

void ContentComponent::saveMapping()
{
    const auto title = TRANS ("Save Mapping");
    const auto file = Prompts::get().chooseFileToSave (title, "*.lumo", session.startFolder());
    if (! file.has_value())
        return;
    if (const auto result = session.save (*file); result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, title, Language::message (result.getErrorMessage()));
}

void ContentComponent::startFirmwareUpgrade()
{
    zelko::FirmwareUpgrade::runWizardDialogModal (zelko::Product::KDorn, this, true, true);
}

void ContentComponent::sendAllModes()
{
    // The result arrives later, when the panel may be gone; the safe pointer is then null and
    // nothing is shown.
    juce::Component::SafePointer<ContentComponent> self (this);
    session.sendAllModes ([self] (juce::Result result) {
        if (self == nullptr)
            return;
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Send All Modes"),
                                         result.failed() ? Language::message (result.getErrorMessage()) : TRANS ("Done!"));
    });
}

// Returns 1 for the current mode, 2 for all and 0 for Cancel. The name in the question is empty
// when there is no device object.
int ContentComponent::askWhichModes (const juce::String& title)
{
    const auto current = stelo() != nullptr ? stelo()->getCurrentCtMode().name() : juce::String();
    QuickChoice choice (Language::tr ("Export the current mode ({mode}) or all seven modes?", { { "{mode}", current } }),
                        { { TRANS ("Current Mode"), 1 }, { TRANS ("All Modes"), 2 }, { TRANS ("Cancel"), 0 } });
    return Prompts::showModalDialog (choice, title, this);
}

// `write` gets true for all modes and false for the current one, with the file to write. Its
// failure is shown under the same title as the questions; success shows nothing.
void ContentComponent::exportModes (const juce::String& title, const juce::String& patterns, const juce::String& extension,
                                    const std::function<juce::Result (bool, const juce::File&)>& write)
{
    const int which = askWhichModes (title);
    if (which <= 0)
        return;
    auto file = Prompts::get().chooseFileToSave (title, patterns, session.startFolder());
    if (! file.has_value())
        return;
    // Done before writing, so that `write` gets the final name.
    file = EditorSession::withDefaultExtension (*file, extension);
    if (const auto result = write (which == 2, *file); result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, title, Language::message (result.getErrorMessage()));
}

void ContentComponent::exportSysex()
{
    exportModes (TRANS ("Export SysEx File"), "*.syx", "syx",
                 [this] (bool all, const juce::File& file) { return session.exportSysex (all, file); });
}

void ContentComponent::importSysex()
{
    const auto file = Prompts::get().chooseFileToOpen (TRANS ("Import SysEx File"), "*.syx", session.startFolder());
    if (file.has_value())
        openMappingFile (*file);
}

void ContentComponent::exportSheet()
{
    // "svg" is only the default extension; the dialog offers PNG as well. `all` is captured by
    // value in the inner function, which the session calls with the file to write.
    exportModes (TRANS ("Export Sheet"), "*.svg;*.png", "svg", [this] (bool all, const juce::File& file)
                 { return session.exportWith (file, [all] (const juce::File& f) { return Sheet::exportModes (all, f); }); });
}

void ContentComponent::chooseChannelForAll()
{
    QuickChoice choice (TRANS ("Set every button of this mode to channel:"), { { TRANS ("Set"), 1 }, { TRANS ("Cancel"), 0 } }, true);
    // The result is the channel itself. 0 from Cancel, or anything else outside 1 to 16, changes
    // nothing.
    const int channel = Prompts::showModalDialog (choice, TRANS ("Channel for All Buttons"), this);
    if (channel >= 1 && channel <= 16)
        session.setChannelForAll (channel);
}

void ContentComponent::resetCurrentMode()
{
    session.resetCurrentMode();
}

void ContentComponent::updateUnsentMark()
{
    const auto port = session.getPort();
    const bool unsent = session.isCurrentModeUnsent();

    // Set first, because the description below reads the tooltip back when everything has been
    // sent.
    sendBtn.setTooltip (EditorCommands::sendDataTooltip (port));
    // The mark overrides the button's colour. Removing the override, instead of setting a second
    // colour, lets the look and feel decide again.
    if (unsent)
        sendBtn.setColour (juce::TextButton::buttonColourId, unsentColour);
    else
        sendBtn.removeColour (juce::TextButton::buttonColourId);
    sendBtn.setDescription (unsent ? Language::tr ("Not yet sent to {port}", { { "{port}", port } }) : sendBtn.getTooltip());
}
