// Check Unit's rules on a simulated clock: the unit's presses against the mode shown.

#include "app/UnitCheck.h"
#include "GtrAssignment.h"
#include "language/Language.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using presses::Bytes;
    using presses::gtr;

    // The status byte holds the channel in its low four bits, counted from 0: channel 1 gives 0xB0
    // and channel 4 gives 0xB3. The channel must be from 1 to 16, or it would spill into the
    // message type.
    Bytes controller (int number, int value = 127, int channel = 1)
    {
        return { (std::uint8_t) (0xB0 | (channel - 1)), (std::uint8_t) number, (std::uint8_t) value };
    }

    /** A check whose clock moves a second with each message. */
    struct Presser
    {
        // The check is started in the body, where every member is initialised, so it gets the
        // start time of 5000.
        explicit Presser (const Presses::Assignment& shown) : check (shown) { check.start (now); }

        UnitCheck::Taken send (const Bytes& b)
        {
            // The clock moves on before the message is taken. A full second is long enough that a
            // repeated message counts as a new press and not as a release.
            now += 1000;
            return check.take (b.data(), (int) b.size(), now);
        }

        UnitCheck check;
        double now = 5000;
    };
} // namespace

TEST (UnitCheck, AllEightMatching)
{
    const auto shown = gtr();
    Presser run (shown);
    EXPECT_EQ (run.check.prompt(), "Press button 1 on your K-Dorn");
    for (int b = 1; b <= 8; ++b)
    {
        ASSERT_EQ (run.check.currentButton(), b);
        // Even buttons send value 0 and odd ones 127. Both match, so the comparison rests on type,
        // number and channel and not on the value.
        const auto taken = run.send (controller (shown.values[(size_t) b - 1], b % 2 == 0 ? 0 : 127)); // any value
        EXPECT_EQ (taken.kind, UnitCheck::Taken::matched);
        EXPECT_EQ (run.check.markOf (b), UnitCheck::Mark::matched);
    }
    EXPECT_EQ (run.check.getState(), UnitCheck::State::finished);
    EXPECT_TRUE (run.check.allMatched());
    EXPECT_EQ (run.check.summary(), "Your K-Dorn sends what the editor shows");
    EXPECT_EQ (UnitCheck::notChecked(), "Trigger mode and device status were not checked: presses do not show them");
    // Once the check is finished, the prompt shows the result and no longer asks for a button.
    EXPECT_EQ (run.check.prompt(), run.check.summary());
}

TEST (UnitCheck, OneDifferingIsSaidInWords)
{
    auto shown = gtr();
    shown.values[2] = 24; // the editor shows CC 24 on button 3; the unit still sends CC 20
    Presser run (shown);
    run.send (controller (23));
    // After the change, buttons 2 and 3 both show CC 24. The press still counts for button 2,
    // because the button being asked for is compared first.
    run.send (controller (24));
    // No button shows CC 20 any more, so this cannot be a press of another button. It is recorded
    // as a difference at once.
    const auto taken = run.send (controller (20));
    EXPECT_EQ (taken.kind, UnitCheck::Taken::differs);
    EXPECT_EQ (taken.button, 3);
    EXPECT_EQ (taken.line, "Button 3 differs: sent CC 20 on channel 1; shows CC 24 on channel 1");
    EXPECT_EQ (run.check.markText (3), "sent CC 20 on channel 1; shows CC 24 on channel 1");
    EXPECT_EQ (run.check.prompt(), "Press button 4 on your K-Dorn");
    for (int v : { 21, 16, 17, 18 })
        run.send (controller (v));
    // Another type and channel are named as they are.
    EXPECT_EQ (run.send ({ 0x93, 19, 100 }).line, "Button 8 differs: sent Note 19 on channel 4; shows CC 19 on channel 1");
    EXPECT_EQ (run.check.count (UnitCheck::Mark::differs), 2);
    EXPECT_FALSE (run.check.allMatched());
    EXPECT_EQ (run.check.summary(), "2 of 8 buttons differ: Send Data brings the unit in line");
}

// A message that belongs to another button is first taken as a slip of the finger. Only the same
// message a second time is taken as what this button really sends.
TEST (UnitCheck, APressOfAnotherButtonSaysSoAndThePressAgainCounts)
{
    const auto shown = gtr();
    Presser run (shown);
    run.send (controller (23));
    run.send (controller (24));
    auto taken = run.send (controller (17)); // button 6's
    EXPECT_EQ (taken.kind, UnitCheck::Taken::otherButton);
    EXPECT_EQ (taken.button, 6);
    EXPECT_EQ (taken.line, "That was button 6: press button 3");
    // The slip leaves the step where it was, with no mark set for button 3.
    EXPECT_EQ (run.check.currentButton(), 3);
    EXPECT_EQ (run.check.markOf (3), UnitCheck::Mark::unchecked);

    // Pressed again, button 3 is right after all.
    EXPECT_EQ (run.send (controller (20)).kind, UnitCheck::Taken::matched);

    // At button 4 the same press twice: the unit sends button 5's message on button 4.
    EXPECT_EQ (run.send (controller (16)).kind, UnitCheck::Taken::otherButton);
    // The first CC 16 only brought the hint. The second marks button 4 as different, and the check
    // moves on to button 5.
    taken = run.send (controller (16));
    EXPECT_EQ (taken.kind, UnitCheck::Taken::differs);
    EXPECT_EQ (taken.line, "Button 4 differs: sent CC 16 on channel 1; shows CC 21 on channel 1");
    EXPECT_EQ (run.check.currentButton(), 5);
    EXPECT_EQ (run.check.prompt(), "Press button 5 on your K-Dorn");
}

TEST (UnitCheck, OnlyPressesCountAndAReleaseIsNoSecondPress)
{
    auto shown = gtr();
    // Type 9 means notes, the upper half of the status byte 0x90, so the note messages below are
    // of the right type and are ignored for other reasons.
    shown.type = 9;
    Presser run (shown);
    // In order: a note off, a note on with velocity 0, one with a byte missing, one with a data
    // byte above 127, a clock message, SysEx, data without a status byte, and nothing at all.
    const Bytes ignored[] = { { 0x80, 23, 0 }, { 0x90, 23, 0 }, { 0x90, 23 }, { 0x90, 0x97, 1 }, { 0xF8 },
                              { 0xF0, 0x7D, 0xF7 }, { 0x17, 0x7F }, {} };
    for (const auto& b : ignored)
    {
        EXPECT_EQ (run.send (b).kind, UnitCheck::Taken::ignored);
        EXPECT_EQ (run.check.currentButton(), 1);
    }
    // Velocity 1 is already a press, as only 0 means a release.
    const Bytes press { 0x90, 23, 1 };
    EXPECT_EQ (run.send (press).kind, UnitCheck::Taken::matched);

    // A controller's release comes with the same number: soon after the press it is no press.
    UnitCheck check (gtr());
    check.start (0);
    const auto down = controller (23), up = controller (23, 0);
    EXPECT_EQ (check.take (down.data(), 3, 1000).kind, UnitCheck::Taken::matched);
    EXPECT_EQ (check.take (up.data(), 3, 1000 + UnitCheck::releaseMs - 1).kind, UnitCheck::Taken::ignored);
    // Exactly releaseMs after the press, the same number is a press again. Button 2 is being asked
    // for by then, so CC 23 is answered as button 1's.
    EXPECT_EQ (check.take (down.data(), 3, 1000 + UnitCheck::releaseMs).kind, UnitCheck::Taken::otherButton);
}

TEST (UnitCheck, SilenceAtOneStepIsSaidAndTheButtonMayBeSkipped)
{
    const auto shown = gtr();
    UnitCheck check (shown);
    check.start (1000);
    // The wait is 30 seconds from the start: 1000 + 30000 = 31000.
    EXPECT_EQ (check.deadline(), 31000.0);
    EXPECT_FALSE (check.tick (30999));
    // tick() returns true only at the call that finds the wait over, so a caller can announce the
    // silence once without remembering that it did.
    EXPECT_TRUE (check.tick (31000));
    EXPECT_FALSE (check.tick (31001)); // said once
    EXPECT_TRUE (check.isSilent());
    // After the silence has been reported there is no deadline until a skip or a message starts a
    // new wait.
    EXPECT_FALSE (check.deadline().has_value());
    EXPECT_EQ (check.prompt(), "Nothing came from your K-Dorn for 30 s: press button 1 on it, or skip the button");

    check.skip (32000);
    EXPECT_EQ (check.markOf (1), UnitCheck::Mark::skipped);
    EXPECT_EQ (check.prompt(), "Press button 2 on your K-Dorn");
    // The wait begins anew when a button is skipped: 32000 + 30000.
    EXPECT_EQ (check.deadline(), 62000.0);

    // A message, any message, restarts the wait.
    const Bytes clock { 0xF8 };
    // A clock byte is no press and leaves the step alone, but it shows that the unit is connected.
    // The deadline moves from 62000 to 80000.
    check.take (clock.data(), 1, 50000);
    EXPECT_FALSE (check.tick (62000));
    EXPECT_EQ (check.deadline(), 80000.0);

    for (int b = 2; b <= 8; ++b)
    {
        const auto m = controller (shown.values[(size_t) b - 1]);
        // Buttons 2 to 8 are pressed from 52000 to 58000, well before the deadline, so the silence
        // does not come up again.
        check.take (m.data(), 3, 50000.0 + b * 1000);
    }
    EXPECT_EQ (check.summary(), "7 of 8 buttons match; 1 were not checked");
}

TEST (UnitCheck, EndedByTheUserOrByTheUnitGoing)
{
    const auto shown = gtr();
    UnitCheck ended (shown), failed (shown);
    ended.start (0);
    failed.start (0);
    const auto first = controller (23);
    ended.take (first.data(), 3, 100);
    ended.end();
    EXPECT_TRUE (ended.isOver());
    // 0 means that no button is being asked for, since buttons count from 1.
    EXPECT_EQ (ended.currentButton(), 0);
    EXPECT_EQ (ended.summary(), "The check was ended after 1 of 8 buttons");
    EXPECT_EQ (ended.take (first.data(), 3, 5000).kind, UnitCheck::Taken::ignored);

    failed.fail ("K-Dorn was unplugged: the check ended");
    EXPECT_EQ (failed.getState(), UnitCheck::State::failed);
    EXPECT_EQ (failed.prompt(), "K-Dorn was unplugged: the check ended");
    // The time is far beyond the 30 second wait, yet a check that has failed no longer reports
    // silence.
    EXPECT_FALSE (failed.tick (1.0e9));
    failed.end(); // changes nothing once over
    EXPECT_EQ (failed.getState(), UnitCheck::State::failed);
}

TEST (UnitCheck, TheTextsFollowTheLanguage)
{
    // The result is the language really in use. If the German texts could not be loaded, the test
    // stops here and does not compare the wrong ones.
    ASSERT_EQ (Language::use ("de", "test"), "de");
    auto shown = gtr();
    shown.values[0] = 24;
    UnitCheck check (shown);
    check.start (0);
    EXPECT_EQ (check.prompt(), "Drücken Sie Taste 1 an Ihrem K-Dorn");
    const auto m = controller (23);
    EXPECT_EQ (check.take (m.data(), 3, 10).line, "Taste 1 weicht ab: gesendet: CC 23 auf Kanal 1; angezeigt: CC 24 auf Kanal 1");
    // The language is shared by the whole process, and the other tests here expect English texts.
    Language::use ("en", "test");
}
