// A press on the chosen K-Dorn shows which button of the surface it is, or that the unit holds
// another assignment than the one shown.

#include "EditorFixture.h"

#include "devices/VirtualDevices.h"

TEST (UnitPressMatch, TheFirstButtonThatSendsTheSame)
{
    EditorSession::Assignment a;
    a.type = 9;
    a.channels = { 1, 1, 2, 1, 1, 1, 1, 1 };
    a.values = { 40, 41, 41, 43, 41, 45, 46, 47 };
    const struct
    {
        juce::MidiMessage message;
        std::optional<int> button;
    } cases[] = {
        { juce::MidiMessage (0x90, 41, 100), 2 },         // the first of buttons 2 and 5
        { juce::MidiMessage (0x91, 41, 1), 3 },           // channel 2
        { juce::MidiMessage (0x90, 41, 0), std::nullopt }, // a note on of velocity 0 is a release
        { juce::MidiMessage (0x80, 41, 64), std::nullopt },
        { juce::MidiMessage (0xB0, 41, 127), std::nullopt }, // another type
        { juce::MidiMessage (0x90, 42, 100), std::nullopt },
        { juce::MidiMessage (0xE0, 0, 64), std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.message.getRawData(), c.message.getRawDataSize()));
        EXPECT_EQ (EditorSession::matchingButton (c.message, a), c.button);
    }
    EXPECT_EQ (EditorSession::describe (juce::MidiMessage (0xB3, 20, 0)), "CC 20, channel 4");
    EXPECT_EQ (EditorSession::describe (juce::MidiMessage (0xC0, 7)), "Program 7, channel 1");
    EXPECT_EQ (EditorSession::describe (juce::MidiMessage (0x90, 7, 0)), "");
}

class UnitPress : public PanelTest
{
protected:
    void SetUp() override
    {
        VirtualDevices::Setup setup;
        setup.units = 2;
        ASSERT_TRUE (VirtualDevices::install (setup).wasOk());
        PanelTest::SetUp();
        panel->getUnitPresses().setForegroundCheck ([this] { return inFront; });
    }

    void TearDown() override
    {
        panel = nullptr;
        VirtualDevices::uninstall();
        PanelTest::TearDown();
    }

    /** Waits until the pressed message has reached the panel (or a generous deadline). */
    void press (int unit, int button)
    {
        ASSERT_TRUE (VirtualDevices::kdorn (unit)->press (button));
        VirtualDevices::bus()->flush();
        pump (50);
    }

    int selected()
    {
        auto* b = panel->findSelectedControl();
        return b != nullptr ? b->getControlId() : 0;
    }

    bool inFront = true;
};

TEST_F (UnitPress, APressOnTheChosenUnitSelectsItsButtonOrSaysTheUnitHoldsAnotherAssignment)
{
    state().setCurrentOutputDevice ("K-Dorn (2)");
    panel->getUnitPresses().update();
    ASSERT_TRUE (panel->getUnitPresses().isListening());

    // Mode GTR is shown, and the unit holds its factory assignment: button 3 sends CC 20.
    press (2, 3);
    EXPECT_EQ (selected(), 3);
    EXPECT_FALSE (panel->getPressNotice().isVisible());

    // The other unit is not listened to.
    press (1, 5);
    EXPECT_EQ (selected(), 3);
    EXPECT_FALSE (panel->getPressNotice().isVisible());

    // Logic shown but not sent: the unit's CC matches no button of the mode.
    chooseMode (2);
    press (2, 1);
    EXPECT_TRUE (panel->getPressNotice().isVisible());
    EXPECT_EQ (panel->getPressNotice().getText(),
               "The K-Dorn sent CC 23, channel 1: it holds another assignment than the one shown. \"Send Data\" is due.");

    // Once sent, the unit's notes select the buttons of Logic.
    click (ui().sendBtn);
    press (2, 4);
    EXPECT_EQ (selected(), 4);
}

TEST_F (UnitPress, TheInputIsHeldOnlyWhileTheProgramIsInFront)
{
    state().setCurrentOutputDevice ("K-Dorn");
    panel->getUnitPresses().update();
    ASSERT_TRUE (panel->getUnitPresses().isListening());

    inFront = false;
    panel->getUnitPresses().update();
    EXPECT_FALSE (panel->getUnitPresses().isListening());
    press (1, 6);
    EXPECT_NE (selected(), 6);

    inFront = true;
    panel->getUnitPresses().update();
    EXPECT_TRUE (panel->getUnitPresses().isListening());
    press (1, 6);
    EXPECT_EQ (selected(), 6);

    // A unit chosen elsewhere is followed.
    state().setCurrentOutputDevice ("K-Dorn (2)");
    panel->getUnitPresses().update();
    press (1, 2);
    EXPECT_EQ (selected(), 6);
    press (2, 2);
    EXPECT_EQ (selected(), 2);
}
