// A press on the chosen K-Dorn shows which button of the surface it is, or that the unit holds
// another assignment than the one shown.

#include "EditorFixture.h"

#include "devices/VirtualDevices.h"

class UnitPress : public TwoUnitsPanelTest
{
protected:
    void SetUp() override
    {
        TwoUnitsPanelTest::SetUp();
        panel->getUnitPresses().setForegroundCheck ([this] { return inFront; });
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
