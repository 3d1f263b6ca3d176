/*
 * Checks what a screen reader gets from the panel: titles, values, selection state, help text and
 * the order in which focus moves. The fixture puts the panel in a real desktop window; the tests
 * then compare what `read` reports with fixed texts or an expected order, one of them after
 * changing control, channel and mode. Without a display they are skipped.
 */
#include "EditorFixture.h"

#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"

#include "support/AccessibilityRead.h"

using namespace accessibility;

class AccessibilityTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The skip comes after the base SetUp, and TearDown still runs after it, so `window` may
        // be null there.
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display (scripts/test runs the suite on an X server of its own)";
        ignoreXErrorsAsTheApplicationDoes();

        // In a window as the application shows it.
        window = std::make_unique<juce::DocumentWindow> ("K-Dorn Lumo", juce::Colours::white, 0, true);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (panel.get(), true);
        window->setVisible (true);
    }

    void TearDown() override
    {
        // The window refers to the panel without owning it, so it must be gone before the base
        // TearDown.
        window = nullptr;
        PanelTest::TearDown();
    }

    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F (AccessibilityTest, EveryControlHasATitleAndItsValue)
{
    auto p = ui();
    const juce::StringArray gtr { "CC 23", "CC 24", "CC 20", "CC 21", "CC 16", "CC 17", "CC 18", "CC 19" };
    for (int id = 1; id <= 8; ++id)
    {
        const auto r = read (control (id));
        EXPECT_EQ (r.title, "Button " + juce::String (id));
        EXPECT_EQ (r.value, gtr[id - 1] + ", channel 1");
    }

    clickControl (3);
    // Index 4 counts from 0, so the channel read back is 5.
    choose (p.chanBox, 4);
    EXPECT_EQ (read (control (3)).value, "CC 20, channel 5");
    EXPECT_TRUE (control (3).getAccessibilityHandler()->getCurrentState().isSelected());
    EXPECT_FALSE (control (2).getAccessibilityHandler()->getCurrentState().isSelected());

    chooseMode (2); // Logic: notes
    EXPECT_EQ (read (control (1)).value, "Note " + juce::String (NOTE[89]).trim() + ", channel 1");
    chooseMode (6); // Program: its own map
    EXPECT_EQ (read (control (1)).value, "Program 23, channel 1");

    struct Case
    {
        juce::Component& component;
        juce::String title, value;
    };
    // These values depend on the steps above: mode 6 is current and control 3 is selected. Channel
    // is 1 although 5 was chosen earlier, because that choice was made in another mode and does
    // not carry over.
    const Case cases[] = {
        { p.trigModeBox, "Trigger Mode", "Trigger" },
        { p.devStatusBox, "Device Status", "Master" },
        { p.modeBox, "Mode", "Program" },
        { p.chanBox, "Channel", "1" },
        { p.valueBox, "Program Number", "20) " + juce::String (Defa::getName2 (20, 12)) }, // control 3 is selected
        { p.saveBtn, "Save File", "<no value>" },
        { p.loadBtn, "Load File", "<no value>" },
        { p.sendBtn, "Send Data", "<no value>" },
        { p.fwUpgradeBtn, "Firmware Upgrade", "<no value>" },
        { p.connectBtn, "Connect", "<no value>" },
    };
    for (const auto& c : cases)
    {
        const auto r = read (c.component);
        EXPECT_EQ (r.title, c.title);
        EXPECT_EQ (r.value, c.value) << c.title;
    }
    EXPECT_EQ (read (p.sendBtn).help, "Send the current mode's assignment to the K-Dorn");
    EXPECT_TRUE (read (*panel).title.isNotEmpty());
}

TEST_F (AccessibilityTest, KeyboardFocusFollowsTheLayout)
{
    auto p = ui();
    std::vector<juce::Component*> expected;
    for (int id = 1; id <= 8; ++id)
        expected.push_back (&control (id));
    // The list type is spelled out since the pointers are to different classes, which a bare
    // braced list could not deduce.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &p.trigModeBox, &p.devStatusBox, &p.modeBox, &p.chanBox, &p.valueBox,
                                                                         &p.fwUpgradeBtn, &p.connectBtn, &p.sendBtn, &p.loadBtn, &p.saveBtn })
        expected.push_back (c);

    const auto order = panel->createKeyboardFocusTraverser()->getAllComponents (panel.get());
    // Titles are compared instead of pointers, so a failure prints names that show which control
    // is out of place.
    std::vector<juce::String> got, want;
    for (auto* c : order)
        got.push_back (read (*c).title);
    for (auto* c : expected)
        want.push_back (read (*c).title);
    EXPECT_EQ (got, want);

    // A screen reader reaches every selector, the focusable ones and the rest, in the same order.
    std::vector<juce::String> readOrder;
    for (auto* c : panel->createFocusTraverser()->getAllComponents (panel.get()))
        if (dynamic_cast<juce::ComboBox*> (c) != nullptr)
            readOrder.push_back (read (*c).title);
    // Here the value box reads "MIDI Message", as this test leaves the mode alone; in mode 6 above
    // it reads "Program Number".
    EXPECT_EQ (readOrder, (std::vector<juce::String> { "Trigger Mode", "Device Status", "Mode", "Channel", "MIDI Message" }));
}
