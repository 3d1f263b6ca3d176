#include "ContentComponent.h"

#include "widgets/PortChooser.h"
#include "EditorCommands.h"
#include "QuickChoice.h"

#include "app/EditorFlows.h"
#include "app/MappingEditor.h"
#include "app/SteloPlus.h"
#include "language/Language.h"
#include "dialogs/Prompts.h"
#include "sheet/Sheet.h"
#include "upgrade/Product.h"
#include "zelko/FirmwareUpgrade.h"

// The flows of the panel's commands: each asks what it needs, calls the editor library and shows
// the result.

namespace
{
    const juce::Colour unsentColour (0xffe8a33d);
} // namespace

void ContentComponent::chooseOutputPort()
{
    auto chooser = std::make_unique<DeviceSelectComponent>();

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS ("Select your device");
    options.content.setNonOwned (chooser.get());
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    if (Prompts::get().runModal (options) > 0)
        if (auto* s = stelo())
            s->setCurrentOutputDevice (chooser->deviceName);
    updateUnsentMark();
}

void ContentComponent::sendMapping()
{
    auto* s = stelo();
    if (s == nullptr || isSendingAll()) // the device takes one message at a time
        return;
    const auto result = s->sendCurrentMapping();
    updateUnsentMark();
    Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Send Mapping"),
                                     result.failed() ? Language::message (result.getErrorMessage()) : TRANS ("Done!"));
}

void ContentComponent::loadMapping()
{
    const auto file = Prompts::get().chooseFileToOpen (TRANS ("Load Mapping"), "*.lumo", EditorFlows::startFolder (stelo()));
    if (file.has_value())
        openMappingFile (*file);
}

void ContentComponent::openMappingFile (const juce::File& file)
{
    auto* s = stelo();
    if (s == nullptr)
        return;
    if (EditorFlows::isSysexFile (file))
    {
        importSysexFile (file);
        return;
    }

    juce::Result result = juce::Result::ok();
    recordEdit ("Load File", [&] {
        result = EditorFlows::openFile (file);
        modeBox.setSelectedItemIndex (s->getCurrentMap().getCtMode().type, juce::dontSendNotification);
        refreshControls();
    });
    if (result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Load Mapping"), Language::message (result.getErrorMessage()));
    else
        s->setLastFolder (file.getParentDirectory());
}

void ContentComponent::importSysexFile (const juce::File& file)
{
    auto* s = stelo();
    if (s == nullptr)
        return;
    const auto title = TRANS ("Import SysEx File");
    juce::Result result = juce::Result::ok();
    recordEdit ("Import SysEx File", [&] {
        result = EditorFlows::importSysex (file);
        if (result.failed())
            return; // nothing changed
        modeBox.setSelectedItemIndex (s->getCurrentCtMode().type, juce::dontSendNotification);
        refreshControls();
    });
    if (result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, title, Language::message (result.getErrorMessage()));
    else
        s->setLastFolder (file.getParentDirectory());
}

void ContentComponent::saveMapping()
{
    auto* s = stelo();
    const auto file = Prompts::get().chooseFileToSave (TRANS ("Save Mapping"), "*.lumo", EditorFlows::startFolder (s));
    if (! file.has_value() || s == nullptr)
        return;

    const auto result = s->saveCurrentMapping (*file);
    if (result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Save Mapping"), Language::message (result.getErrorMessage()));
    else
        s->setLastFolder (file->getParentDirectory());
}

void ContentComponent::startFirmwareUpgrade()
{
    zelko::FirmwareUpgrade::runWizardDialogModal (zelko::Product::KDorn, this, true, true);
}

void ContentComponent::sendAllModes()
{
    if (stelo() == nullptr || isSendingAll())
        return;

    juce::Component::SafePointer<ContentComponent> self (this);
    sendJob = std::make_unique<SendAll::Job> (MappingEditor::messagesToSend (true), [self] (juce::Result result) {
        if (self == nullptr)
            return;
        self->updateUnsentMark();
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Send All Modes"),
                                         result.failed() ? Language::message (result.getErrorMessage()) : TRANS ("Done!"));
    });
}

int ContentComponent::askWhichModes (const juce::String& title)
{
    const auto current = stelo() != nullptr ? stelo()->getCurrentCtMode().name() : juce::String();
    QuickChoice choice (Language::tr ("Export the current mode ({mode}) or all seven modes?", { { "{mode}", current } }),
                        { { TRANS ("Current Mode"), 1 }, { TRANS ("All Modes"), 2 }, { TRANS ("Cancel"), 0 } });

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.content.setNonOwned (&choice);
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    return Prompts::get().runModal (options);
}

std::optional<juce::File> ContentComponent::chooseFileToWrite (const juce::String& title, const juce::String& patterns,
                                                               const juce::String& extension)
{
    auto file = Prompts::get().chooseFileToSave (title, patterns, EditorFlows::startFolder (stelo()));
    if (file.has_value())
        file = EditorFlows::withDefaultExtension (*file, extension);
    return file;
}

void ContentComponent::exportSysex()
{
    const auto title = TRANS ("Export SysEx File");
    const int which = askWhichModes (title);
    if (which <= 0)
        return;
    const auto file = chooseFileToWrite (title, "*.syx", "syx");
    if (! file.has_value())
        return;

    const auto result = EditorFlows::exportSysex (which == 2, *file);
    if (result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, title, Language::message (result.getErrorMessage()));
    else if (auto* s = stelo())
        s->setLastFolder (file->getParentDirectory());
}

void ContentComponent::importSysex()
{
    auto* s = stelo();
    if (s == nullptr)
        return;
    const auto title = TRANS ("Import SysEx File");
    const auto file = Prompts::get().chooseFileToOpen (title, "*.syx", EditorFlows::startFolder (s));
    if (file.has_value())
        importSysexFile (*file);
}

void ContentComponent::exportSheet()
{
    const auto title = TRANS ("Export Sheet");
    const int which = askWhichModes (title);
    if (which <= 0)
        return;
    const auto file = chooseFileToWrite (title, "*.svg;*.png", "svg");
    if (! file.has_value())
        return;

    const auto result = Sheet::exportModes (which == 2, *file);
    if (result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, title, Language::message (result.getErrorMessage()));
    else if (auto* s = stelo())
        s->setLastFolder (file->getParentDirectory());
}

void ContentComponent::chooseChannelForAll()
{
    QuickChoice choice (TRANS ("Set every button of this mode to channel:"), { { TRANS ("Set"), 1 }, { TRANS ("Cancel"), 0 } }, true);
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS ("Channel for All Buttons");
    options.content.setNonOwned (&choice);
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    const int channel = Prompts::get().runModal (options);
    if (channel < 1 || channel > 16)
        return;

    recordEdit ("Channel for All Buttons", [this, channel] {
        MappingEditor::setChannelForAll (channel);
        refreshControls();
    });
}

juce::StringArray ContentComponent::unsentModes()
{
    const auto* s = stelo();
    return s != nullptr ? EditorFlows::unsentModes (*s) : juce::StringArray();
}

void ContentComponent::updateUnsentMark()
{
    auto* s = stelo();
    const auto port = s != nullptr ? s->getCurrentOutputDevice() : juce::String();
    const bool unsent = s != nullptr && EditorFlows::isUnsent (*s, s->getCurrentCtMode());

    sendBtn.setTooltip (EditorCommands::sendDataTooltip (port));
    if (unsent)
        sendBtn.setColour (juce::TextButton::buttonColourId, unsentColour);
    else
        sendBtn.removeColour (juce::TextButton::buttonColourId);
    sendBtn.setDescription (unsent ? Language::tr ("Not yet sent to {port}", { { "{port}", port } }) : sendBtn.getTooltip());
}
