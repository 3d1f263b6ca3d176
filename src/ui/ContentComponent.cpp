/*
 * Builds, lays out and paints the panel, and turns clicks, keys, dropped files and presses on the
 * unit into commands or selections. Button clicks, shortcuts and menu results all end in
 * EditorCommands::run(), whose table also supplies the buttons' texts, so a command behaves alike
 * from each of them. The layout is worked out from the panel's size, while the painted plates have
 * partly fixed positions that must match it. A press on the unit goes first to a running check,
 * then to the button with the same assignment, and otherwise becomes a notice.
 */
#include "ContentComponent.h"

#include "AboutComponent.h"
#include "EditorCommands.h"
#include "ScaleChoice.h"

#include "app/MappingEditor.h"
#include "app/SteloPlus.h"
#include "language/Language.h"
#include "dialogs/Prompts.h"
#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"

#include <BinaryData.h>

// The panel's widgets, layout, painting, pointer and keys. The commands are in EditorCommands,
// their flows in ContentCommands.cpp, the editing in ContentEditing.cpp.

namespace
{
   #if JUCE_LINUX || JUCE_BSD
    // X11's Menu key: JUCE 7.0.5 passes it to no keyPressed, but knows whether it is down.
    constexpr int menuKeySym = 0xff67;
   #endif
} // namespace

// May be null, so callers have to test it.
SteloPlus* ContentComponent::stelo() { return SteloPlus::singletonHolder.get(); }

ContentComponent::ContentComponent()
    : unitPresses ([this] { return session.getPort(); },
                   [this] (const juce::MidiMessage& m) { unitPressed (m); },
                   [this] (const juce::String& port)
                   {
                       // A refused input ends a running check, which could get no presses; outside
                       // a check it is only reported.
                       if (session.isChecking())
                           session.failCheck (Language::tr ("The input of {port} cannot be opened: the check ended", { { "{port}", port } }));
                       else
                           showPressNotice (Language::tr ("The input of {port} cannot be opened: presses on the unit are not shown", { { "{port}", port } }));
                   })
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
    // In the same order as `pairs`: the loop joins them by index.
    const char* captions[] = { "Trigger Mode", "Device Status", "Mode", "Channel", "MIDI Message" };
    for (size_t i = 0; i < std::size (pairs); ++i)
    {
        auto& [label, box] = pairs[i];
        addAndMakeVisible (*label);
        label->setText (TRANS (captions[i]), juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, juce::Colours::black);
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*box);
        box->addListener (this);
    }

    // Commands for which buttonFor() returns null have no button here and are skipped.
    for (const auto& c : EditorCommands::table())
        if (auto* button = buttonFor (c.id))
        {
            addAndMakeVisible (*button);
            button->setButtonText (TRANS (c.label));
            button->setTooltip (c.tooltip != nullptr ? TRANS (c.tooltip) : juce::String());
        }

    // Finds the command buttons by type among the children, so it has to follow the loop that adds
    // them. A CommandButton added to the panel later would get no listener.
    for (auto* child : getChildren())
        if (auto* command = dynamic_cast<CommandButton*> (child))
            command->addListener (this);
    for (auto* child : controlSection.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->addListener (this);

    // Item ids are the index plus one, because a JUCE combo box keeps id 0 for "nothing selected".
    trigModeBox.addItem (TRANS (triggerModes[0]), 1);
    trigModeBox.addItem (TRANS (triggerModes[1]), 2);
    devStatusBox.addItem (TRANS (deviceStatus[0]), 1);
    devStatusBox.addItem (TRANS (deviceStatus[1]), 2);

    // What building the panel shows: the current mode's map in the image.
    MappingEditor::resetAndStabilize();
    refreshControls();
    // Joined after the first refresh, so that the session's calls reach a panel whose boxes are
    // already filled.
    session.addListener (this);

    // Has to follow the loop that sets the tooltips, since it copies them into the descriptions.
    setAccessibleTexts();

    // A right click on the surface's background opens the command menu, as on the panel's.
    controlSection.addMouseListener (this, false);

    // Added hidden; showPressNotice() and showCheck() make it visible.
    addChildComponent (pressNotice);
    pressNotice.setJustificationType (juce::Justification::centred);
    pressNotice.setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha (0.8f));
    pressNotice.setColour (juce::Label::textColourId, juce::Colours::white);
    // The notice lies over the top of the control section, so clicks have to pass through it to
    // what is below.
    pressNotice.setInterceptsMouseClicks (false, false);

    // Read before any mark is set: markControls() returns the buttons to this colour, and reading
    // it later could pick up a mark's colour instead.
    plainControlColour = controlSection.getButton (1).findColour (juce::TextButton::buttonColourId);

    // The panel takes the keys nobody else wants (R, F1) even before a control is clicked.
    setWantsKeyboardFocus (true);
    // Comes last because it calls resized(), which lays out the children added above.
    setSize (864, 438);
}

ContentComponent::~ContentComponent()
{
    // Undoes the registrations of the constructor while the members are still alive.
    controlSection.removeMouseListener (this);
    session.removeListener (this);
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

    // Lies behind the channel and message selectors. At 864 by 438 it spans x 485 to about 805 and
    // y 330 to about 396, around boxes that run from x 488 to 801 and y 353 to 375. A change in
    // updLayoutOfComboBoxes() has to be followed here.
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
        // Wider only for a text that would not fit; English keeps its box.
        const auto text = TRANS ("About..");
        const float textWidth = g.getCurrentFont().getStringWidthFloat (text);
        // A text 60.2 pixels wide gets 61 + 8 = 69; up to 51 the box keeps 51.8.
        const float width = textWidth <= 51.0f ? 51.8f : std::ceil (textWidth) + 8.0f;
        g.setColour (juce::Colour (0xdfffffff));
        g.fillRoundedRectangle (mx, my - 10.0f, width, 20.0f, 5.0f);
        g.setColour (juce::Colours::black);
        g.drawText (text, juce::Rectangle<int> ((int) mx, (int) (my - 10.0f), (int) width, 20), juce::Justification::centred, true);
    }
}

// The logo is drawn at half its pixel size, in the rectangle that logoArea() returns for the
// pointer tests; the two have to change together.
void ContentComponent::paintLogos (juce::Graphics& g)
{
    g.drawImage (logoImage, 34, 24, logoImage.getWidth() / 2, logoImage.getHeight() / 2,
                 0, 0, logoImage.getWidth(), logoImage.getHeight());
    // On a scaled screen, the picture drawn for twice the pixels, in the same place and size.
    const auto p = prodLogoArea();
    const auto picture = g.getInternalContext().getPhysicalPixelScaleFactor() > 1.0f
                             ? juce::ImageCache::getFromMemory (BinaryData::prod2x_png, BinaryData::prod2x_pngSize)
                             : prodImage;
    g.drawImage (picture, p.getX(), p.getY(), p.getWidth(), p.getHeight(), 0, 0, picture.getWidth(), picture.getHeight());
}

juce::Rectangle<int> ContentComponent::prodLogoArea() const
{
    // Centred on x = 416 and measured from the normal picture even when the larger one is drawn,
    // so the place does not depend on the screen's scale.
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
    // A strip at the top of the control section: at a width of 864 it is inset by 108 on each side
    // and 4 above and below, giving 648 by 36.
    pressNotice.setBounds (controlSection.getBounds().withHeight (44).reduced (getWidth() / 8, 4));
}

// The order matters: while a check takes the press, it must neither change the selection nor raise
// a notice.
void ContentComponent::unitPressed (const juce::MidiMessage& m)
{
    if (session.takeCheckPress (m))
        return;
    if (const auto button = EditorSession::matchingButton (m, EditorSession::shownAssignment()))
    {
        for (auto* child : controlSection.getChildren())
            if (auto* b = dynamic_cast<MappableButton*> (child); b != nullptr && b->getControlId() == *button)
                selectControl (*b);
        return;
    }
    // An empty description means that there is nothing to tell about the message, so it is
    // ignored.
    if (const auto what = EditorSession::describe (m); what.isNotEmpty())
        showPressNotice (Language::tr ("The K-Dorn sent {message}: it holds another assignment than the one shown. \"Send Data\" is due.",
                                       { { "{message}", what } }));
}

void ContentComponent::showPressNotice (const juce::String& text)
{
    pressNotice.setText (text, juce::dontSendNotification);
    pressNotice.setVisible (true);
    pressNotice.toFront (false);
    pressNoticeHider.startTimer (pressNoticeMs); // a new press shows its notice for the full time
}

// Places the selectors from left to right by weight. At a width of 864 the gap is 864 / 16 / 5 =
// 10.8 and the unit (864 - 54) / 16 = 50.625. Weight 2 then gives 101 pixels and weight 4 gives
// 202, and the boxes start at 54, 165, 276, 488 and 599.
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
        // The label starts 20 pixels above its box and is 22 high, so the two overlap by 2 pixels.
        slot.box.setBounds ((int) x, h - 85, width, 22);
        slot.label.setBounds ((int) x, h - 105, width, 22);
        // Continues from the truncated positions, so that each gap is measured from the box as
        // placed: 54 + 101 + 10.8 = 165.8, drawn at 165.
        x = (float) (int) x + ((float) width + gap);
    }
}

// With b = 94 the four buttons on the right start at 343, 449, 555 and 661, which is 106 apart:
// the width of 94 and a gap of 12.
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
    // The panel also listens to the control section's mouse events, whose positions are relative
    // to that child and would be wrong for the logo test.
    if (e.eventComponent != this)
        return;
    lastMousePos = e.position;
    logoHover = logoArea().contains (e.position.roundToInt());
    // The hint follows the pointer, so every move needs a repaint, including the one that leaves
    // the logo.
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
    // Tested before the source of the event, so that a right click on the control section's
    // background opens the menu too.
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
        // Cleared before the dialog opens, so that the hint is not left painted beneath it.
        logoHover = false;
        repaint();
        showAboutDlg();
    }
}

// Tries the keys of a running check first, then the arrows among the buttons, then the shortcuts.
// What none of them takes goes to the base class, which leaves it to the parent.
bool ContentComponent::keyPressed (const juce::KeyPress& key)
{
    // While a check runs, Escape ends it (and nothing else) and S skips the button asked for.
    if (session.isChecking() && ! key.getModifiers().isAnyModifierKeyDown())
    {
        if (key.isKeyCode (juce::KeyPress::escapeKey))
            return session.endCheck(), true;
        // Both codes are tested, as the key may be reported as either letter.
        if (key.getKeyCode() == 'S' || key.getKeyCode() == 's')
            return session.skipCheckButton(), true;
    }
    if (moveAmongControls (key))
        return true;
    if (const auto* c = EditorCommands::forKey (key))
    {
        EditorCommands::run (c->id, *this);
        // A command may run and still leave its key to others; only consumesKey ends the handling
        // here.
        if (c->consumesKey)
            return true;
    }
    return juce::Component::keyPressed (key);
}

// Moves the focus among the eight buttons, ids 1 to 4 above 5 to 8. Right from 4 goes to 5, Down
// from 3 to 7. Down from 6 would be 10, which is out of range: the focus stays, but the key still
// counts as used.
bool ContentComponent::moveAmongControls (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    int from = 0;
    for (int id = 1; id <= 8; ++id)
        if (controlSection.getButton (id).hasKeyboardFocus (false))
            from = id;
    // No button has the focus, so the arrows are left to whatever control has it.
    if (from == 0)
        return false;

    // Left and Right in reading order, Up and Down between the two rows of four.
    int to = from;
    if (key.isKeyCode (juce::KeyPress::leftKey))
        to = from - 1;
    else if (key.isKeyCode (juce::KeyPress::rightKey))
        to = from + 1;
    else if (key.isKeyCode (juce::KeyPress::upKey))
        to = from - 4;
    else if (key.isKeyCode (juce::KeyPress::downKey))
        to = from + 4;
    else
        return false;

    if (to >= 1 && to <= 8)
        controlSection.getButton (to).grabKeyboardFocus();
    return true;
}

std::unique_ptr<juce::ComponentTraverser> ContentComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<Keyboard::ControlsTraverser> (*this);
}

bool ContentComponent::keyStateChanged (bool isKeyDown)
{
   #if JUCE_LINUX || JUCE_BSD
    // Testing isKeyDown keeps the release of a key from opening the menu again.
    if (isKeyDown && juce::KeyPress::isKeyCurrentlyDown (menuKeySym))
    {
        EditorCommands::run (EditorCommands::commandMenu, *this);
        return true;
    }
   #endif
    return juce::Component::keyStateChanged (isKeyDown);
}

void ContentComponent::showAboutDlg() const
{
    juce::DialogWindow::LaunchOptions options;
    Prompts::setDialogOptions (options, TRANS ("About K-Dorn Lumo"), nullptr);
    // The dialog takes ownership of the component and deletes it, which is why it is created with
    // a bare new.
    options.content.setOwned (new AboutComponent());
    options.useNativeTitleBar = false;
    Prompts::get().launchAsync (options);
}

//==============================================================================
void ContentComponent::buttonClicked (juce::Button* b)
{
    // Commands without a button yield null here, which never equals the button clicked.
    for (const auto& c : EditorCommands::table())
        if (b == buttonFor (c.id))
        {
            EditorCommands::run (c.id, *this);
            return;
        }
    // Every button of the control section reports here, but only its mappable ones can be
    // selected.
    if (auto* control = dynamic_cast<MappableButton*> (b); control != nullptr && control->getParentComponent() == &controlSection)
        selectControl (*control);
}

// The one place that ties command ids to buttons: the constructor uses it for texts,
// buttonClicked() for the way back. A command left out here gets no button on the panel.
CommandButton* ContentComponent::buttonFor (int commandId)
{
    switch (commandId)
    {
        case EditorCommands::saveFile:        return &saveBtn;
        case EditorCommands::loadFile:        return &loadBtn;
        case EditorCommands::sendData:        return &sendBtn;
        case EditorCommands::firmwareUpgrade: return &fwUpgradeBtn;
        case EditorCommands::connect:         return &connectBtn;
        default:                              return nullptr;
    }
}

bool ContentComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Exactly one file, because a load replaces the mapping shown; ".LUMO" is accepted like
    // ".lumo".
    return files.size() == 1 && (files[0].endsWithIgnoreCase (".lumo") || files[0].endsWithIgnoreCase (".syx"));
}

void ContentComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files))
        openMappingFile (juce::File (files[0]));
}

// Gives each control a title and a description for screen readers. It only sets texts and can be
// called again, but needs the command buttons' tooltips to be in place.
void ContentComponent::setAccessibleTexts()
{
    setTitle (TRANS ("K-Dorn Lumo editor"));
    setDescription (TRANS ("Assign a channel and a value to each of the K-Dorn's eight buttons and send them to the device"));
    controlSection.setTitle (TRANS ("K-Dorn buttons"));
    controlSection.setDescription (TRANS ("The eight buttons of the controller, in two rows of four"));

    trigModeBox.setTitle (TRANS ("Trigger Mode"));
    trigModeBox.setDescription (TRANS ("Trigger or Toggle, for every button of the mode"));
    devStatusBox.setTitle (TRANS ("Device Status"));
    devStatusBox.setDescription (TRANS ("Master or Slave"));
    modeBox.setTitle (TRANS ("Mode"));
    modeBox.setDescription (TRANS ("The DAW mode whose assignment is edited and sent"));
    chanBox.setTitle (TRANS ("Channel"));
    chanBox.setDescription (TRANS ("MIDI channel of the selected button"));
    valueBox.setTitle (TRANS ("MIDI Message"));
    valueBox.setDescription (TRANS ("Note, controller or program number of the selected button"));

    // The selectors carry the captions' texts as their titles; a screen reader need not read both.
    for (auto* label : { &trigModeLabel, &devStatusLabel, &modeLabel, &chanLabel, &msgLabel })
        label->setAccessible (false);

    // Taken from the tooltips, so the command table stays the only source of these texts.
    for (auto* button : { &saveBtn, &loadBtn, &sendBtn, &fwUpgradeBtn, &connectBtn })
        button->setDescription (button->getTooltip());

    for (int id = 1; id <= 8; ++id)
        controlSection.getButton (id).setTooltip (EditorCommands::controlButtonTooltip());
    for (auto* box : std::initializer_list<juce::ComboBox*> { &trigModeBox, &devStatusBox, &modeBox, &chanBox, &valueBox })
        box->setTooltip (EditorCommands::selectorTooltip());
}

//==============================================================================
juce::PopupMenu ContentComponent::commandMenu()
{
    return EditorCommands::menu (*this);
}

void ContentComponent::showCommandMenu()
{
    // The menu answers after this method has returned. The safe pointer covers a panel deleted in
    // the meantime, and a result of 0 means that the menu was dismissed.
    juce::Component::SafePointer<ContentComponent> self (this);
    commandMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                 [self] (int result) {
                                     if (self != nullptr && result > 0)
                                         self->runCommand (result);
                                 });
}

void ContentComponent::runCommand (int commandId)
{
    // Commands, languages and scales share one menu, so the id is offered to each handler in turn
    // until one takes it. Their id ranges must not overlap, or the earlier handler would take the
    // later one's choice.
    if (! EditorCommands::run (commandId, *this) && ! EditorCommands::chooseLanguage (commandId))
        ScaleChoice::choose (commandId);
}
