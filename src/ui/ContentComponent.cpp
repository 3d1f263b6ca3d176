#include "ContentComponent.h"

#include "AboutComponent.h"
#include "DeviceSelectComponent.h"

#include "app/MappingEditor.h"
#include "app/SteloPlus.h"
#include "dialogs/Prompts.h"
#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"
#include "zelko/FirmwareUpgrade.h"

#include <BinaryData.h>

namespace
{
    SteloPlus* stelo() { return SteloPlus::singletonHolder.get(); }

    const char strNCP[3][20] = { "Note Value", "CC Number", "Program Number" };
} // namespace

ContentComponent::ContentComponent()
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

    // The panel takes the keys nobody else wants (R, F1) even before a control is clicked.
    setWantsKeyboardFocus (true);
    setSize (864, 438);
}

ContentComponent::~ContentComponent()
{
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
    lastMousePos = e.position;
    logoHover = logoArea().contains (e.position.roundToInt());
    repaint();
}

void ContentComponent::mouseExit (const juce::MouseEvent&)
{
    logoHover = false;
    repaint();
}

void ContentComponent::mouseDown (const juce::MouseEvent& e)
{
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
    if (code == 'R' || code == 'r')
    {
        MappingEditor::resetCurrentMap();
        refreshControls();
    }
    else if (code == juce::KeyPress::F1Key)
    {
        showAboutDlg();
    }
    // Never consumed, so that the window still sees Escape and friends.
    return juce::Component::keyPressed (key);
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
}

void ContentComponent::sendMapping()
{
    auto* s = stelo();
    if (s == nullptr)
        return;
    const auto result = s->sendCurrentMapping();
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

    const auto result = MappingEditor::loadFile (file);
    if (result.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, "Load Mapping", result.getErrorMessage());
    else
        s->setLastFolder (file.getParentDirectory());

    modeBox.setSelectedItemIndex (s->getCurrentMap().getCtMode().type, juce::dontSendNotification);
    refreshControls();
}

bool ContentComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && files[0].endsWithIgnoreCase (".lumo");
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
        MappingEditor::chooseTriggerMode (trigModeBox.getSelectedId());
    }
    else if (box == &devStatusBox)
    {
        MappingEditor::chooseDeviceStatus (devStatusBox.getSelectedId());
    }
    else if (box == &modeBox)
    {
        MappingEditor::chooseMode (modeBox.getSelectedMode());
        refreshControls();
    }
    else if (box == &chanBox)
    {
        if (auto* control = findSelectedControl())
            control->setChan (chanBox.getSelectedId());
    }
    else if (box == &valueBox)
    {
        if (auto* control = findSelectedControl())
            control->setValue (valueBox.getMappedValue());
    }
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
    auto* s = stelo();
    const int mode = s != nullptr ? s->getCurrentCtMode().type : 0;
    const int cid = b.getControlId();
    const int code = Defa::getMsgType (mode, cid);

    // An unknown code falls back to the first entry.
    msgLabel.setText (strNCP[Defa::selForMsgType (code)], juce::dontSendNotification);

    box.clear (juce::dontSendNotification);
    box.get_values().clear();

    if (&box == &chanBox)
    {
        for (int ch = 1; ch <= 16; ++ch)
            box.addItem (juce::String (ch), ch);
        box.setSelectedItemIndex (Defa::getChan (mode, cid) - 1, juce::dontSendNotification);
    }
    else if (&box == &valueBox)
    {
        for (int i = 0; i < Defa::nSelsInFunc (mode); ++i)
        {
            box.addItem (juce::String (i) + ") " + Defa::getName2 (mode, i, code), i + 1);
            box.get_values().add (Defa::getValue (mode, i));
        }
        box.setSelectedItemIndex (Defa::getMsVal (cid), juce::dontSendNotification);
    }

    b.updateText();
}

void ContentComponent::stabilizeControls()
{
    MappingEditor::stabilize();
    refreshControls();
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
}
