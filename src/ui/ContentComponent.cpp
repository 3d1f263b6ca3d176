#include "ContentComponent.h"

#include "AboutComponent.h"
#include "DeviceSelectComponent.h"
#include "QuickChoice.h"

#include "app/MappingEditor.h"
#include "app/Sheet.h"
#include "app/SteloPlus.h"
#include "app/SysexFile.h"
#include "dialogs/Prompts.h"
#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"
#include "zelko/FirmwareUpgrade.h"

#include <BinaryData.h>

namespace
{
    SteloPlus* stelo() { return SteloPlus::singletonHolder.get(); }

    const char strNCP[3][20] = { "Note Value", "CC Number", "Program Number" };

    // Command on macOS, Ctrl elsewhere.
    constexpr int command = juce::ModifierKeys::commandModifier;
    constexpr int commandShift = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;

    struct Shortcut
    {
        int commandId;
        int letter; // upper case
        int modifiers;
    };
    const Shortcut shortcuts[] = {
        { ContentComponent::sendAllCmd, 'A', commandShift },   { ContentComponent::exportSysexCmd, 'E', command },
        { ContentComponent::importSysexCmd, 'I', command },    { ContentComponent::exportSheetCmd, 'P', command },
        { ContentComponent::channelForAllCmd, 'K', command },  { ContentComponent::undoCmd, 'Z', command },
        { ContentComponent::redoCmd, 'Z', commandShift },
    };

    juce::String shortcutText (int commandId)
    {
        for (const auto& s : shortcuts)
            if (s.commandId == commandId)
                return juce::KeyPress (s.letter, juce::ModifierKeys (s.modifiers), 0).getTextDescriptionWithIcons();
        return {};
    }

    /** The command of a key, or 0. */
    int commandForKey (const juce::KeyPress& key)
    {
        const int code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
        const int mods = key.getModifiers().getRawFlags() & (command | juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier);
        for (const auto& s : shortcuts)
            if (s.letter == code && s.modifiers == mods)
                return s.commandId;
        return 0;
    }

   #if JUCE_LINUX || JUCE_BSD
    // X11's Menu key: JUCE 7.0.5 passes it to no keyPressed, but knows whether it is down.
    constexpr int menuKeySym = 0xff67;
   #endif

    const juce::Colour unsentColour (0xffe8a33d);
} // namespace

/** One edit: the state before and after it, put back whole so that map, image, labels and
    selectors never part ways. */
class EditStep final : public juce::UndoableAction
{
public:
    EditStep (ContentComponent& p, MappingEditor::Snapshot b, MappingEditor::Snapshot a)
        : panel (p), before (std::move (b)), after (std::move (a)) {}

    bool perform() override
    {
        // The edit itself has already run when the step is recorded.
        if (std::exchange (firstPerform, false))
            return true;
        return show (after);
    }

    bool undo() override { return show (before); }

    int getSizeInUnits() override { return 10; }

private:
    bool show (const MappingEditor::Snapshot& snapshot)
    {
        MappingEditor::restore (snapshot);
        panel.showRestoredState();
        return true;
    }

    ContentComponent& panel;
    const MappingEditor::Snapshot before, after;
    bool firstPerform = true;
};

ContentComponent::ContentComponent()
    : unitPresses ([] { auto* s = stelo(); return s != nullptr ? s->getCurrentOutputDevice() : juce::String(); },
                   [this] (const juce::MidiMessage& m) { unitPressed (m); },
                   [this] (const juce::String& port)
                   { showPressNotice ("The input of " + port + " cannot be opened: presses on the unit are not shown"); })
{
    logoHover = false;
    logoImage = juce::ImageCache::getFromMemory (BinaryData::ZelkoLogo_png, BinaryData::ZelkoLogo_pngSize);
    prodImage = juce::ImageCache::getFromMemory (BinaryData::prod_png, BinaryData::prod_pngSize);
    tooltipWindow.setMillisecondsBeforeTipAppears (0);

    addAndMakeVisible (controlSection);

    const std::pair<juce::Label*, juce::ComboBox*> pairs[] = {
        { &trigModeLabel, &trigModeBox }, { &devStatusLabel, &devStatusBox }, { &modeLabel, &modeBox },
        { &chanLabel, &chanBox },         { &msgLabel, &valueBox },
    };
    const char* captions[] = { "Trigger Mode", "Device Status", "Mode", "Channel", "MIDI Message" };
    for (size_t i = 0; i < std::size (pairs); ++i)
    {
        auto& [label, box] = pairs[i];
        addAndMakeVisible (*label);
        label->setText (captions[i], juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, juce::Colours::black);
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*box);
        box->addListener (this);
    }
    devStatusBox.setWantsKeyboardFocus (false);
    chanBox.setWantsKeyboardFocus (false);
    valueBox.setWantsKeyboardFocus (false);

    const std::pair<CommandButton*, const char*> commands[] = {
        { &saveBtn, "Save File" }, { &loadBtn, "Load File" }, { &sendBtn, "Send Data" },
        { &fwUpgradeBtn, "Firmware Upgrade" }, { &connectBtn, "Connect" },
    };
    for (auto& [button, text] : commands)
    {
        addAndMakeVisible (*button);
        button->setButtonText (text);
    }
    saveBtn.setTooltip ("Save the current mode's assignment to a mapping file (*.lumo)");
    loadBtn.setTooltip ("Load a mapping file (*.lumo); its mode becomes the current mode");
    sendBtn.setTooltip ("Send the current mode's assignment to the K-Dorn");
    fwUpgradeBtn.setTooltip ("Upgrade the firmware of the K-Dorn");
    connectBtn.setTooltip ("Choose the MIDI output port of the K-Dorn");

    for (auto* child : getChildren())
        if (auto* command = dynamic_cast<CommandButton*> (child))
            command->addListener (this);
    for (auto* child : controlSection.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->addListener (this);

    trigModeBox.addItem (triggerModes[0], 1);
    trigModeBox.addItem (triggerModes[1], 2);
    devStatusBox.addItem (deviceStatus[0], 1);
    devStatusBox.addItem (deviceStatus[1], 2);

    resetAndStabilizeControls();

    trigModeBox.setSelectedItemIndex (curr[ImageOffset::triggerMode] != 0 ? 1 : 0, juce::dontSendNotification);
    devStatusBox.setSelectedItemIndex (curr[ImageOffset::deviceStatus], juce::dontSendNotification);

    setAccessibleTexts();

    // A right click on the surface's background opens the command menu, as on the panel's.
    controlSection.addMouseListener (this, false);
    updateUnsentMark();

    addChildComponent (pressNotice);
    pressNotice.setJustificationType (juce::Justification::centred);
    pressNotice.setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha (0.8f));
    pressNotice.setColour (juce::Label::textColourId, juce::Colours::white);
    pressNotice.setInterceptsMouseClicks (false, false);

    // The panel takes the keys nobody else wants (R, F1) even before a control is clicked.
    setWantsKeyboardFocus (true);
    setSize (864, 438);
}

ContentComponent::~ContentComponent()
{
    controlSection.removeMouseListener (this);
    sendJob = nullptr;
    for (auto* child : getChildren())
        if (auto* command = dynamic_cast<CommandButton*> (child))
            command->removeListener (this);
    for (auto* child : controlSection.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->removeListener (this);
}

ContentComponent::Parts ContentComponent::parts()
{
    return { trigModeLabel, devStatusLabel, modeLabel, chanLabel, msgLabel, modeBox, chanBox, valueBox,
             trigModeBox, devStatusBox, saveBtn, loadBtn, sendBtn, fwUpgradeBtn, connectBtn, controlSection };
}

//==============================================================================
void ContentComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xffeeeeee));

    const juce::Rectangle<float> selectorPlate (485.0f, 330.0f, (float) (w * 0.37), (float) (h * 0.15));
    g.setColour (juce::Colour (0xffd8d8d8));
    g.fillRoundedRectangle (selectorPlate, 5.0f);
    g.setColour (juce::Colour (0xffbbbbbb));
    g.drawRoundedRectangle (selectorPlate, 5.0f, 2.0f);

    const juce::Rectangle<float> surfacePlate (62.0f, 80.0f, (float) (w - 124), 230.0f);
    g.setColour (juce::Colour (0xffc8c8c8));
    g.fillRoundedRectangle (surfacePlate, 15.0f);
    g.setColour (juce::Colour (0xffbbbbbb));
    g.drawRoundedRectangle (surfacePlate, 15.0f, 2.0f);

    paintLogos (g);

    if (logoHover)
    {
        const auto mx = lastMousePos.x, my = lastMousePos.y;
        g.setColour (juce::Colour (0xdfffffff));
        g.fillRoundedRectangle (mx, my - 10.0f, 51.8f, 20.0f, 5.0f);
        g.setColour (juce::Colours::black);
        g.drawText ("About..", juce::Rectangle<int> ((int) mx, (int) (my - 10.0f), 51, 20), juce::Justification::centred, true);
    }
}

void ContentComponent::paintLogos (juce::Graphics& g)
{
    g.drawImage (logoImage, 34, 24, logoImage.getWidth() / 2, logoImage.getHeight() / 2,
                 0, 0, logoImage.getWidth(), logoImage.getHeight());
    const auto p = prodLogoArea();
    g.drawImage (prodImage, p.getX(), p.getY(), p.getWidth(), p.getHeight(), 0, 0, prodImage.getWidth(), prodImage.getHeight());
}

juce::Rectangle<int> ContentComponent::prodLogoArea() const
{
    return { 416 - prodImage.getWidth() / 2, 24, prodImage.getWidth(), prodImage.getHeight() };
}

juce::Rectangle<int> ContentComponent::logoArea() const
{
    return { 34, 24, logoImage.getWidth() / 2, logoImage.getHeight() / 2 };
}

//==============================================================================
void ContentComponent::resized()
{
    updLayoutOfComboBoxes();
    updLayoutOfCommandBtns();
    const auto p = prodLogoArea();
    controlSection.setBounds (0, p.getBottom(), getWidth(), getHeight());
    pressNotice.setBounds (controlSection.getBounds().withHeight (44).reduced (getWidth() / 8, 4));
}

void ContentComponent::unitPressed (const juce::MidiMessage& m)
{
    UnitPresses::Assignment shown;
    shown.type = Defa::getMsgType (1);
    for (int id = 1; id <= 8; ++id)
    {
        shown.channels[(size_t) id - 1] = Defa::getChan (id);
        shown.values[(size_t) id - 1] = Defa::getMsVal (id);
    }

    if (const auto button = UnitPresses::matchingButton (m, shown))
    {
        for (auto* child : controlSection.getChildren())
            if (auto* b = dynamic_cast<MappableButton*> (child); b != nullptr && b->getControlId() == *button)
                selectControl (*b);
        return;
    }
    if (const auto what = UnitPresses::describe (m); what.isNotEmpty())
        showPressNotice ("The K-Dorn sent " + what + ": it holds another assignment than the one shown. \"Send Data\" is due.");
}

void ContentComponent::showPressNotice (const juce::String& text)
{
    pressNotice.setText (text, juce::dontSendNotification);
    pressNotice.setVisible (true);
    pressNotice.toFront (false);
    const int count = ++pressNoticeCount;
    juce::Timer::callAfterDelay (pressNoticeMs, [self = juce::Component::SafePointer<ContentComponent> (this), count]
    {
        if (self != nullptr && self->pressNoticeCount == count)
            self->pressNotice.setVisible (false);
    });
}

void ContentComponent::updLayoutOfComboBoxes()
{
    const auto w = (float) getWidth();
    const int h = getHeight();
    // The weights 2, 2, 4, 2, 2, 4 add up to 16 although the five selectors use 14 of them.
    const float gap = w / 16.0f / 5.0f;
    const float unit = (w - 5.0f * gap) / 16.0f;

    struct Slot
    {
        juce::Label& label;
        juce::ComboBox& box;
        float weight;
    };
    const Slot slots[] = {
        { trigModeLabel, trigModeBox, 2 }, { devStatusLabel, devStatusBox, 2 }, { modeLabel, modeBox, 4 },
        { chanLabel, chanBox, 2 },         { msgLabel, valueBox, 4 },
    };

    float x = unit + 4.0f;
    for (const auto& slot : slots)
    {
        const int width = (int) (slot.weight * unit);
        slot.box.setBounds ((int) x, h - 85, width, 22);
        slot.label.setBounds ((int) x, h - 105, width, 22);
        x = (float) (int) x + ((float) width + gap);
    }
}

void ContentComponent::updLayoutOfCommandBtns()
{
    const int y = getHeight() - 33, w = 94, h = 23;
    fwUpgradeBtn.setBounds (65, y, w, h);
    const int b = fwUpgradeBtn.getWidth();
    connectBtn.setBounds (b + 249, y, w, h);
    sendBtn.setBounds (b + 355, y, w, h);
    loadBtn.setBounds (b + 461, y, w, h);
    saveBtn.setBounds (b + 567, y, w, h);
}

//==============================================================================
void ContentComponent::mouseMove (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    lastMousePos = e.position;
    logoHover = logoArea().contains (e.position.roundToInt());
    repaint();
}

void ContentComponent::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    logoHover = false;
    repaint();
}

void ContentComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        showCommandMenu();
        return;
    }
    if (e.eventComponent != this)
        return;

    const auto pos = e.position.roundToInt();
    if (prodLogoArea().contains (pos))
    {
        repaint();
    }
    else if (logoArea().contains (pos))
    {
        logoHover = false;
        repaint();
        showAboutDlg();
    }
}

bool ContentComponent::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();
    // Command on macOS, Ctrl elsewhere; Ctrl+Y redoes too.
    if (mods.isCommandDown() && ! mods.isShiftDown() && (code == 'Y' || code == 'y'))
    {
        redo();
        return true;
    }
    if (const int commandId = commandForKey (key); commandId != 0)
    {
        runCommand (commandId);
        return true;
    }
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        showCommandMenu();
        return true;
    }

    if (code == 'R' || code == 'r')
    {
        recordEdit ("Reset", [this] {
            MappingEditor::resetCurrentMap();
            refreshControls();
        });
    }
    else if (code == juce::KeyPress::F1Key)
    {
        showAboutDlg();
    }
    // Never consumed, so that the window still sees Escape and friends.
    return juce::Component::keyPressed (key);
}

bool ContentComponent::keyStateChanged (bool isKeyDown)
{
   #if JUCE_LINUX || JUCE_BSD
    if (isKeyDown && juce::KeyPress::isKeyCurrentlyDown (menuKeySym))
    {
        showCommandMenu();
        return true;
    }
   #endif
    return juce::Component::keyStateChanged (isKeyDown);
}

void ContentComponent::showAboutDlg() const
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "About K-Dorn Lumo";
    options.content.setOwned (new AboutComponent());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    options.componentToCentreAround = nullptr;
    Prompts::get().launchAsync (options);
}

//==============================================================================
void ContentComponent::buttonClicked (juce::Button* b)
{
    if (b == &connectBtn)
        chooseOutputPort();
    else if (b == &sendBtn)
        sendMapping();
    else if (b == &loadBtn)
        loadMapping();
    else if (b == &saveBtn)
        saveMapping();
    else if (b == &fwUpgradeBtn)
        zelko::FirmwareUpgrade::runWizardDialogModal (81, this, true, true);
    else if (auto* control = dynamic_cast<MappableButton*> (b); control != nullptr && control->getParentComponent() == &controlSection)
        selectControl (*control);
}

void ContentComponent::chooseOutputPort()
{
    auto chooser = std::make_unique<DeviceSelectComponent>();

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Select your device";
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
    Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, "Send Mapping",
                                     result.failed() ? result.getErrorMessage() : juce::String ("Done!"));
}

void ContentComponent::loadMapping()
{
    const auto* s = stelo();
    const auto folder = s != nullptr ? s->getLastFolder() : juce::File();
    const auto file = Prompts::get().chooseFileToOpen ("Load Mapping", "*.lumo", folder.isDirectory() ? folder : juce::File());
    if (file.has_value())
        openMappingFile (*file);
}

void ContentComponent::openMappingFile (const juce::File& file)
{
    auto* s = stelo();
    if (s == nullptr)
        return;
    if (file.hasFileExtension ("syx"))
    {
        importSysexFile (file);
        return;
    }

    juce::Result result = juce::Result::ok();
    recordEdit ("Load File", [&] {
        result = MappingEditor::loadFile (file);
        modeBox.setSelectedItemIndex (s->getCurrentMap().getCtMode().type, juce::dontSendNotification);
        refreshControls();
    });
    if (result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, "Load Mapping", result.getErrorMessage());
    else
        s->setLastFolder (file.getParentDirectory());
}

bool ContentComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && (files[0].endsWithIgnoreCase (".lumo") || files[0].endsWithIgnoreCase (".syx"));
}

void ContentComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files))
        openMappingFile (juce::File (files[0]));
}

void ContentComponent::saveMapping()
{
    auto* s = stelo();
    const auto folder = s != nullptr ? s->getLastFolder() : juce::File();
    const auto file = Prompts::get().chooseFileToSave ("Save Mapping", "*.lumo", folder.isDirectory() ? folder : juce::File());
    if (! file.has_value() || s == nullptr)
        return;

    const auto result = s->saveCurrentMapping (*file);
    if (result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, "Save Mapping", result.getErrorMessage());
    else
        s->setLastFolder (file->getParentDirectory());
}

//==============================================================================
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
    if (before == after)
        return;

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
    if (auto* s = stelo())
        modeBox.setSelectedItemIndex (s->getCurrentCtMode().type, juce::dontSendNotification);
    refreshControls();
}

void ContentComponent::selectControl (MappableButton& b)
{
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
    msgLabel.setText (strNCP[Defa::selForMsgType (code)], juce::dontSendNotification);
    valueBox.setTitle (msgLabel.getText());

    box.clear (juce::dontSendNotification);
    box.get_values().clear();

    if (&box == &chanBox)
    {
        for (int ch = 1; ch <= 16; ++ch)
            box.addItem (juce::String (ch), ch);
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

void ContentComponent::resetAndStabilizeControls()
{
    MappingEditor::resetAndStabilize();
    refreshControls();
}

void ContentComponent::refreshControls()
{
    controlSection.setButtonTypes();
    if (auto* selected = findSelectedControl())
        updAttrBoxesWith (*selected);

    // What the next send transmits; a reset or an undo changes these bytes too.
    trigModeBox.setSelectedItemIndex (curr[ImageOffset::triggerMode] != 0 ? 1 : 0, juce::dontSendNotification);
    devStatusBox.setSelectedItemIndex (curr[ImageOffset::deviceStatus] != 0 ? 1 : 0, juce::dontSendNotification);
    updateUnsentMark();
}

void ContentComponent::setAccessibleTexts()
{
    setTitle ("K-Dorn Lumo editor");
    setDescription ("Assign a channel and a value to each of the K-Dorn's eight buttons and send them to the device");
    controlSection.setTitle ("K-Dorn buttons");
    controlSection.setDescription ("The eight buttons of the controller, in two rows of four");

    trigModeBox.setTitle ("Trigger Mode");
    trigModeBox.setDescription ("Trigger or Toggle, for every button of the mode");
    devStatusBox.setTitle ("Device Status");
    devStatusBox.setDescription ("Master or Slave");
    modeBox.setTitle ("Mode");
    modeBox.setDescription ("The DAW mode whose assignment is edited and sent");
    chanBox.setTitle ("Channel");
    chanBox.setDescription ("MIDI channel of the selected button");
    valueBox.setTitle ("MIDI Message");
    valueBox.setDescription ("Note, controller or program number of the selected button");

    // The selectors carry the captions' texts as their titles; a screen reader need not read both.
    for (auto* label : { &trigModeLabel, &devStatusLabel, &modeLabel, &chanLabel, &msgLabel })
        label->setAccessible (false);

    for (auto* button : { &saveBtn, &loadBtn, &sendBtn, &fwUpgradeBtn, &connectBtn })
        button->setDescription (button->getTooltip());
}

//==============================================================================
juce::PopupMenu ContentComponent::commandMenu()
{
    juce::PopupMenu menu;
    auto add = [&menu] (int id, const juce::String& text, bool enabled) {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.isEnabled = enabled;
        item.shortcutKeyDescription = shortcutText (id);
        menu.addItem (std::move (item));
    };

    add (sendAllCmd, "Send All Modes", ! isSendingAll());
    if (auto* s = stelo(); s != nullptr && s->getCurrentOutputDevice().isNotEmpty())
    {
        const auto unsent = unsentModes();
        menu.addItem (unsent.isEmpty() ? "All modes sent to " + s->getCurrentOutputDevice()
                                       : "Not yet sent to " + s->getCurrentOutputDevice() + ": " + unsent.joinIntoString (", "),
                      false, false, nullptr);
    }
    menu.addSeparator();
    add (exportSysexCmd, juce::String (juce::CharPointer_UTF8 ("Export SysEx File\xe2\x80\xa6")), true);
    add (importSysexCmd, juce::String (juce::CharPointer_UTF8 ("Import SysEx File\xe2\x80\xa6")), true);
    add (exportSheetCmd, juce::String (juce::CharPointer_UTF8 ("Export Sheet\xe2\x80\xa6")), true);
    menu.addSeparator();
    add (channelForAllCmd, juce::String (juce::CharPointer_UTF8 ("Channel for All Buttons\xe2\x80\xa6")), true);
    menu.addSeparator();
    add (undoCmd, "Undo", undoManager.canUndo());
    add (redoCmd, "Redo", undoManager.canRedo());
    return menu;
}

void ContentComponent::showCommandMenu()
{
    juce::Component::SafePointer<ContentComponent> self (this);
    commandMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                 [self] (int result) {
                                     if (self != nullptr && result > 0)
                                         self->runCommand (result);
                                 });
}

void ContentComponent::runCommand (int commandId)
{
    switch (commandId)
    {
        case sendAllCmd:       sendAllModes(); break;
        case exportSysexCmd:   exportSysex(); break;
        case importSysexCmd:   importSysex(); break;
        case exportSheetCmd:   exportSheet(); break;
        case channelForAllCmd: chooseChannelForAll(); break;
        case undoCmd:          undo(); break;
        case redoCmd:          redo(); break;
        default: break;
    }
}

juce::StringArray ContentComponent::unsentModes()
{
    juce::StringArray names;
    auto* s = stelo();
    if (s == nullptr || s->getCurrentOutputDevice().isEmpty())
        return names;
    for (int m = 0; m < CtMode::count; ++m)
        if (s->getLastSent (s->getCurrentOutputDevice(), m) != MappingEditor::messageFor (m))
            names.add (CtMode::nameForType (m));
    return names;
}

void ContentComponent::updateUnsentMark()
{
    auto* s = stelo();
    const auto port = s != nullptr ? s->getCurrentOutputDevice() : juce::String();
    const auto mode = s != nullptr ? s->getCurrentCtMode() : CtMode();
    const bool unsent = port.isNotEmpty() && s->getLastSent (port, mode) != MappingEditor::messageFor (mode);

    // Which unit "Send Data" reaches, where two of one model are told apart only by their names.
    sendBtn.setTooltip (port.isEmpty() ? "Send the current mode's assignment to the K-Dorn"
                                       : "Send the current mode's assignment to the K-Dorn on " + port);
    if (unsent)
        sendBtn.setColour (juce::TextButton::buttonColourId, unsentColour);
    else
        sendBtn.removeColour (juce::TextButton::buttonColourId);
    sendBtn.setDescription (unsent ? "Not yet sent to " + port : sendBtn.getTooltip());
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
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, "Send All Modes",
                                         result.failed() ? result.getErrorMessage() : juce::String ("Done!"));
    });
}

int ContentComponent::askWhichModes (const juce::String& title)
{
    const auto current = stelo() != nullptr ? stelo()->getCurrentCtMode().name() : juce::String();
    QuickChoice choice ("Export the current mode (" + current + ") or all seven modes?",
                        { { "Current Mode", 1 }, { "All Modes", 2 }, { "Cancel", 0 } });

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
    auto* s = stelo();
    const auto folder = s != nullptr ? s->getLastFolder() : juce::File();
    auto file = Prompts::get().chooseFileToSave (title, patterns, folder.isDirectory() ? folder : juce::File());
    if (file.has_value() && ! file->getFileName().containsChar ('.'))
        file = file->withFileExtension (extension);
    return file;
}

void ContentComponent::exportSysex()
{
    const juce::String title ("Export SysEx File");
    const int which = askWhichModes (title);
    if (which <= 0)
        return;
    const auto file = chooseFileToWrite (title, "*.syx", "syx");
    if (! file.has_value())
        return;

    const auto result = SysexFile::write (MappingEditor::messagesToSend (which == 2), *file);
    if (result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, title, result.getErrorMessage());
    else if (auto* s = stelo())
        s->setLastFolder (file->getParentDirectory());
}

void ContentComponent::importSysex()
{
    auto* s = stelo();
    if (s == nullptr)
        return;
    const juce::String title ("Import SysEx File");
    const auto folder = s->getLastFolder();
    const auto file = Prompts::get().chooseFileToOpen (title, "*.syx", folder.isDirectory() ? folder : juce::File());
    if (file.has_value())
        importSysexFile (*file);
}

void ContentComponent::importSysexFile (const juce::File& file)
{
    auto* s = stelo();
    if (s == nullptr)
        return;
    const juce::String title ("Import SysEx File");
    std::vector<MappingMessage> messages;
    if (const auto read = SysexFile::read (file, messages); read.failed())
    {
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, title, read.getErrorMessage());
        return;
    }

    recordEdit (title, [&] {
        MappingEditor::takeMessages (messages);
        modeBox.setSelectedItemIndex (s->getCurrentCtMode().type, juce::dontSendNotification);
        refreshControls();
    });
    s->setLastFolder (file.getParentDirectory());
}

void ContentComponent::exportSheet()
{
    const juce::String title ("Export Sheet");
    const int which = askWhichModes (title);
    if (which <= 0)
        return;
    const auto file = chooseFileToWrite (title, "*.svg;*.png", "svg");
    if (! file.has_value())
        return;

    const auto result = Sheet::write (MappingEditor::messagesToSend (which == 2), *file);
    if (result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, title, result.getErrorMessage());
    else if (auto* s = stelo())
        s->setLastFolder (file->getParentDirectory());
}

void ContentComponent::chooseChannelForAll()
{
    QuickChoice choice ("Set every button of this mode to channel:", { { "Set", 1 }, { "Cancel", 0 } }, true);
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Channel for All Buttons";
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
