/*
 * Pins down how the editor's panel looks and behaves when it opens: texts, selectors, positions,
 * embedded pictures, the logo's bubble and the command buttons. The tests work on the live panel
 * from the fixture, reach its parts through ui() and control(), and read what the user would have
 * been shown from the scripted prompts. Positions are exact pixel values, so a deliberate change
 * of layout has to be made here as well. The device image is shared state outside the panel, which
 * is why one test drops the panel, alters the image and builds a new one.
 */
#include "EditorFixture.h"

#include "midi/DeviceImage.h"
#include "model/Tags.h"

#include <BinaryData.h>

namespace
{
    // Gives x, y, width and height as plain numbers, so that they compare directly with the braced
    // lists in the geometry test.
    std::vector<int> rectangle (const juce::Component& c)
    {
        const auto b = c.getBounds();
        return { b.getX(), b.getY(), b.getWidth(), b.getHeight() };
    }
} // namespace

TEST_F (PanelTest, StartsInGtrWithNothingSelected)
{
    auto p = ui();
    EXPECT_EQ (panel->getWidth(), 864);
    EXPECT_EQ (panel->getHeight(), 438);

    EXPECT_EQ (p.trigModeLabel.getText(), "Trigger Mode");
    EXPECT_EQ (p.devStatusLabel.getText(), "Device Status");
    EXPECT_EQ (p.modeLabel.getText(), "Mode");
    EXPECT_EQ (p.chanLabel.getText(), "Channel");
    EXPECT_EQ (p.msgLabel.getText(), "MIDI Message");
    EXPECT_EQ (p.msgLabel.findColour (juce::Label::textColourId), juce::Colours::black);

    EXPECT_EQ (p.modeBox.getText(), "GTR");
    EXPECT_EQ (p.modeBox.getNumItems(), 7);
    EXPECT_EQ (p.trigModeBox.getText(), "Trigger");
    EXPECT_EQ (p.devStatusBox.getText(), "Master");
    // Channel and value have no items until a button is selected, and none is at the start.
    EXPECT_EQ (p.chanBox.getNumItems(), 0);
    EXPECT_EQ (p.valueBox.getNumItems(), 0);

    EXPECT_TRUE (p.trigModeBox.getWantsKeyboardFocus());
    EXPECT_TRUE (p.modeBox.getWantsKeyboardFocus());
    EXPECT_TRUE (p.devStatusBox.getWantsKeyboardFocus());
    EXPECT_TRUE (p.chanBox.getWantsKeyboardFocus());
    EXPECT_TRUE (p.valueBox.getWantsKeyboardFocus());

    EXPECT_EQ (p.saveBtn.getButtonText(), "Save File");
    EXPECT_EQ (p.loadBtn.getButtonText(), "Load File");
    EXPECT_EQ (p.sendBtn.getButtonText(), "Send Data");
    EXPECT_EQ (p.fwUpgradeBtn.getButtonText(), "Firmware Upgrade");
    EXPECT_EQ (p.connectBtn.getButtonText(), "Connect");

    EXPECT_EQ (panel->findSelectedControl(), nullptr);
    EXPECT_EQ (buttonTexts (p.controlSection).joinIntoString (" "), "CC23 CC24 CC20 CC21 CC16 CC17 CC18 CC19");
    // Compares the whole device image byte by byte with the expected GTR image, so building the
    // panel must not alter any of it.
    EXPECT_EQ (imageBytes(), std::vector<int> (gtr0, gtr0 + imageSize));
}

TEST_F (PanelTest, TrigModeAndStatusSelectorsFollowTheImageAtConstruction)
{
    // The old panel goes first, so the new texts can only come from the constructor reading the
    // image. Value 2 is the second choice in both selectors, against "Trigger" and "Master" at the
    // start.
    panel = nullptr;
    DeviceImage::setTriggerMode (2);
    DeviceImage::setDeviceStatus (2);
    panel = std::make_unique<ContentComponent>();

    EXPECT_EQ (ui().trigModeBox.getText(), "Toggle");
    EXPECT_EQ (ui().devStatusBox.getText(), "Slave");
}

TEST_F (PanelTest, GeometryAtTheStartingSize)
{
    auto p = ui();
    // Each list is x, y, width, height within the component's parent. The selectors stand 10
    // apart: the first ends at 54 + 101 = 155 and the next begins at 165.
    const std::pair<juce::Component*, std::vector<int>> expected[] = {
        { &p.trigModeBox, { 54, 353, 101, 22 } },   { &p.devStatusBox, { 165, 353, 101, 22 } },
        { &p.modeBox, { 276, 353, 202, 22 } },      { &p.chanBox, { 488, 353, 101, 22 } },
        { &p.valueBox, { 599, 353, 202, 22 } },     { &p.trigModeLabel, { 54, 333, 101, 22 } },
        { &p.msgLabel, { 599, 333, 202, 22 } },     { &p.fwUpgradeBtn, { 65, 405, 94, 23 } },
        { &p.connectBtn, { 343, 405, 94, 23 } },    { &p.sendBtn, { 449, 405, 94, 23 } },
        { &p.loadBtn, { 555, 405, 94, 23 } },       { &p.saveBtn, { 661, 405, 94, 23 } },
        { &p.controlSection, { 0, 50, 864, 438 } },
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (rectangle (*component), bounds) << component->getName();

    EXPECT_EQ (panel->prodLogoArea(), juce::Rectangle<int> (327, 24, 179, 26));

    // Buttons: 58 x 58, columns 170 apart, rows 100 apart; in panel coordinates from (140, 118).
    for (int id = 1; id <= 8; ++id)
    {
        const auto& b = control (id);
        // Four buttons to a row, numbered from 1: id 6 gives row 1 and column 1, so its corner is
        // at (310, 218) in the panel.
        const int r = (id - 1) / 4, c = (id - 1) % 4;
        EXPECT_EQ (panel->getLocalArea (&p.controlSection, b.getBounds()), juce::Rectangle<int> (140 + 170 * c, 118 + 100 * r, 58, 58)) << id;
    }

    // The grid does not follow the section's size.
    p.controlSection.setSize (2000, 1000);
    // In the section's own coordinates, which start 50 below the panel's top: 140 + 170 * 3 = 650
    // and 118 + 100 - 50 = 168.
    EXPECT_EQ (control (8).getBounds(), juce::Rectangle<int> (650, 168, 58, 58));
}

TEST_F (PanelTest, EmbeddedPicturesHaveTheirSizesAndFormats)
{
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::ZelkoLogo_png, BinaryData::ZelkoLogo_pngSize);
    const auto prod = juce::ImageCache::getFromMemory (BinaryData::prod_png, BinaryData::prod_pngSize);
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (0, 0, 156, 50));
    EXPECT_EQ (prod.getBounds(), juce::Rectangle<int> (0, 0, 179, 26));

    // The PNG colour type sits at byte 25: 3 palette, 6 RGBA.
    EXPECT_EQ ((int) (unsigned char) BinaryData::ZelkoLogo_png[25], 3);
    EXPECT_EQ ((int) (unsigned char) BinaryData::prod_png[25], 6);
}

TEST_F (PanelTest, PointingAtTheLogoShowsTheAboutBubble)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds a mouse event by hand at a point of the panel, so the handlers can be called directly
    // without moving the real pointer.
    auto event = [&] (float x, float y)
    {
        return juce::MouseEvent (source, { x, y }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, panel.get(), panel.get(),
                                 juce::Time::getCurrentTime(), { x, y }, juce::Time::getCurrentTime(), 1, false);
    };

    panel->mouseMove (event (40, 30));
    EXPECT_TRUE (panel->isLogoHovered());
    const auto shot = panel->createComponentSnapshot ({ 0, 0, 160, 50 });
    EXPECT_GT (shot.getPixelAt (60, 21).getBrightness(), 0.97f) << "the bubble reaches (40, 20) to (91, 40)";

    // At x = 112 the pointer is already off the logo, while 111 below still counts. The sensitive
    // area is thus narrower than the 156 pixels of the picture.
    panel->mouseMove (event (112, 30));
    EXPECT_FALSE (panel->isLogoHovered());

    panel->mouseMove (event (111, 48));
    EXPECT_TRUE (panel->isLogoHovered());
    // The position is still over the logo, so it is the exit itself that has to end the hovering.
    panel->mouseExit (event (111, 48));
    EXPECT_FALSE (panel->isLogoHovered());

    // Only a press on the logo opens the about box.
    panel->mouseDown (event (400, 30));
    EXPECT_TRUE (prompts.shown.empty());
    panel->mouseDown (event (50, 40));
    ASSERT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (prompts.last().what, ScriptedPrompts::What::asyncDialog);
    EXPECT_EQ (prompts.last().title, "About K-Dorn Lumo");
    // Opening the box also takes the bubble away, without any further mouse movement.
    EXPECT_FALSE (panel->isLogoHovered());
}

TEST_F (PanelTest, CommandButtonsAreReachableFromTheKeyboard)
{
    auto p = ui();

    // Tab order follows the row left to right.
    auto traverser = panel->createKeyboardFocusTraverser();
    juce::Array<juce::Component*> commands;
    // Asks the focus traverser for its order and keeps only the command buttons, so selectors and
    // surface buttons in between do not matter.
    for (auto* c : traverser->getAllComponents (panel.get()))
        if (dynamic_cast<CommandButton*> (c) != nullptr)
            commands.add (c);
    const juce::Array<juce::Component*> expected { &p.fwUpgradeBtn, &p.connectBtn, &p.sendBtn, &p.loadBtn, &p.saveBtn };
    EXPECT_EQ (commands, expected);

    for (auto* c : commands)
        EXPECT_TRUE (dynamic_cast<juce::Button*> (c)->getTooltip().isNotEmpty());

    // Space and Return both press a focused command button.
    EXPECT_TRUE (p.sendBtn.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    // The click may be carried out by the message loop after keyPressed returns, so the loop has
    // to run before the boxes are counted. The count is cumulative: one box for each key.
    pump();
    EXPECT_EQ (prompts.shown.size(), 1u);
    EXPECT_TRUE (p.sendBtn.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    pump();
    EXPECT_EQ (prompts.shown.size(), 2u);
    EXPECT_EQ (prompts.last().title, "Send Mapping");
}
