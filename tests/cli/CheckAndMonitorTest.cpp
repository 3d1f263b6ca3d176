// lumo check and lumo monitor against the emulated K-Dorn, through their output and exit codes.

#include "support/LumoRunner.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
    using CheckAndMonitor = LumoTest;

    /** The presses start a second after the emulation does: lumo has its input open by then. */
    const char* const allEight = "1,2,3,4,5,6,7,8@1+0.3";

    // Lines that are empty or hold only whitespace are dropped, so the counts and indexes in the
    // tests below are those of lines with text. Blank lines in the output therefore never fail a
    // test.
    juce::StringArray linesOf (const juce::String& text)
    {
        auto lines = juce::StringArray::fromLines (text);
        lines.removeEmptyStrings();
        return lines;
    }

    /** The line without its time, which the run decides. */
    juce::String untimed (const juce::String& line) { return line.fromFirstOccurrenceOf ("\t", false, false); }
} // namespace

TEST_F (CheckAndMonitor, CheckWithAllEightMatching)
{
    // The schedule is buttons, then the second of the first press, then the gap: the presses fall
    // at 1.0, 1.3 and so on up to 1 + 7 * 0.3 = 3.1 s, far inside the 20 s timeout.
    const auto run = lumo ({ "--virtual-presses", allEight, "check", "--port", "K-Dorn", "--timeout", "20" });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    // The whole list is compared, so an extra, missing or reordered line fails too: one line a
    // button in the order asked, then the verdict, then what a press cannot show.
    const juce::StringArray expected {
        "Button 1 matches: CC 23 on channel 1", "Button 2 matches: CC 24 on channel 1", "Button 3 matches: CC 20 on channel 1",
        "Button 4 matches: CC 21 on channel 1", "Button 5 matches: CC 16 on channel 1", "Button 6 matches: CC 17 on channel 1",
        "Button 7 matches: CC 18 on channel 1", "Button 8 matches: CC 19 on channel 1",
        "Your K-Dorn sends what the editor shows",
        "Trigger mode and device status were not checked: presses do not show them" };
    EXPECT_EQ (linesOf (run.out), expected);
    // The prompts go to the error stream, which leaves standard output to the results alone.
    EXPECT_TRUE (run.err.startsWith ("Press button 1 on your K-Dorn\nPress button 2 on your K-Dorn\n")) << run.err;
}

TEST_F (CheckAndMonitor, CheckWithOneDifferingAndAPressOfAnotherButton)
{
    // The file shows CC 24 on button 3; the unit, as it left the factory, sends CC 20 there.
    write ("three.lumo", "<map mode=\"GTR\"><controls><control id=\"1\" chan=\"1\" value=\"23\"/><control id=\"2\" chan=\"1\" value=\"24\"/>"
                         "<control id=\"3\" chan=\"1\" value=\"24\"/><control id=\"4\" chan=\"1\" value=\"21\"/>"
                         "<control id=\"5\" chan=\"1\" value=\"16\"/><control id=\"6\" chan=\"1\" value=\"17\"/>"
                         "<control id=\"7\" chan=\"1\" value=\"18\"/><control id=\"8\" chan=\"1\" value=\"19\"/></controls></map>");
    // The fifth press is button 6 while button 5 is awaited. It must not count for either button,
    // so the schedule presses 6 again after 5.
    const auto run = lumo ({ "--virtual-presses", "1,2,3,4,6,5,6,7,8@1+0.3", "check", "three.lumo", "--port", "K-Dorn", "--timeout", "20" });
    EXPECT_EQ (run.exitCode, 1) << run.err;
    const auto lines = linesOf (run.out);
    // Eight button lines, one for the stray press and two closing ones make 11. The stray line at
    // index 4 shifts button 5 to index 5, and the summary lands at 9.
    ASSERT_EQ (lines.size(), 11) << run.out;
    EXPECT_EQ (lines[2], "Button 3 differs: sent CC 20 on channel 1; shows CC 24 on channel 1");
    EXPECT_EQ (lines[4], "That was button 6: press button 5");
    EXPECT_EQ (lines[5], "Button 5 matches: CC 16 on channel 1");
    EXPECT_EQ (lines[9], "1 of 8 buttons differs: Send Data brings the unit in line");
}

TEST_F (CheckAndMonitor, CheckOfASilentUnitOrOneUnpluggedEndsWithItsReason)
{
    // With no presses scheduled the unit is there but silent. The wait is named by button, and one
    // second keeps the test short.
    const auto silent = lumo ({ "--virtual-devices", "check", "--port", "K-Dorn", "--timeout", "1" });
    EXPECT_EQ (silent.exitCode, 1);
    EXPECT_EQ (silent.lastErrLine(), "K-Dorn sent nothing for 1 s at button 1: the check ended");
    EXPECT_EQ (silent.out, "");

    // Presses at 1.0 and 1.3 s come before the unplugging at 2 s, so two results are out when the
    // unit goes. They stay on standard output, and the reason ends the error stream.
    const auto unplugged = lumo ({ "--virtual-presses", "1,2@1+0.3", "--virtual-unplug", "2", "check", "--port", "K-Dorn" });
    EXPECT_EQ (unplugged.exitCode, 1);
    EXPECT_EQ (linesOf (unplugged.out), juce::StringArray ({ "Button 1 matches: CC 23 on channel 1", "Button 2 matches: CC 24 on channel 1" }));
    EXPECT_EQ (unplugged.lastErrLine(), "K-Dorn was unplugged: the check ended");

    // One emulated unit has the plain name; the numbered one exists only beside another of the
    // same name.
    const auto missing = lumo ({ "--virtual-devices", "check", "--port", "K-Dorn (2)" });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_EQ (missing.lastErrLine(), "K-Dorn (2): device does not exist");
}

TEST_F (CheckAndMonitor, UsageErrors)
{
    // Each value breaks one rule: 0 is below the timeout's range, there is no button 9, and unit 2
    // is not there as a single K-Dorn is emulated. A wrong value is quoted back whole.
    const std::pair<juce::StringArray, const char*> cases[] = {
        { { "--virtual-devices", "check" }, "check needs --port NAME" },
        { { "--virtual-devices", "check", "--port", "K-Dorn", "--timeout", "0" }, "--timeout needs a number from 1 to 3600, got \"0\"" },
        { { "--virtual-devices", "monitor" }, "monitor needs --port NAME" },
        { { "--virtual-devices", "monitor", "--port", "K-Dorn", "--count", "x" }, "--count needs a number, got \"x\"" },
        { { "--virtual-presses", "1,9@1", "monitor", "--port", "K-Dorn" }, "--virtual-presses takes [U:]B,B,...@S[+G], not \"1,9@1\"" },
        { { "--virtual-flood", "20000@0+1", "monitor", "--port", "K-Dorn" }, "--virtual-flood takes [U:]N@S+D, not \"20000@0+1\"" },
        { { "--virtual-unplug", "2:1", "monitor", "--port", "K-Dorn" }, "--virtual-unplug: there is no emulated K-Dorn 2" },
    };
    for (const auto& [args, reason] : cases)
    {
        const auto run = lumo (args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        // Only the start is compared, so lumo may print more after the reason.
        EXPECT_TRUE (run.err.startsWith (juce::String ("lumo: ") + reason)) << run.err;
    }
}

TEST_F (CheckAndMonitor, MonitorPrintsALineAMessageUntilItsCount)
{
    // Three presses are scheduled but the count is two, so the run must end by itself without a
    // line for button 3.
    const auto run = lumo ({ "--virtual-presses", "1,2,3@1+0.1", "monitor", "--port", "K-Dorn", "--count", "2", "--hex" });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    const auto lines = linesOf (run.out);
    ASSERT_EQ (lines.size(), 2) << run.out;
    // The hex column repeats the decoded one: B0 is a control change on channel 1, 17 is 23 and 7F
    // is 127.
    EXPECT_EQ (untimed (lines[0]), "IN\tK-Dorn\tCC 23, value 127, channel 1\tbutton 1\tB0 17 7F");
    EXPECT_EQ (untimed (lines[1]), "IN\tK-Dorn\tCC 24, value 127, channel 1\tbutton 2\tB0 18 7F");
    // The times are compared as numbers, and equal ones pass, since two messages may round to the
    // same printed time.
    EXPECT_GE (lines[1].upToFirstOccurrenceOf ("\t", false, false).getDoubleValue(),
               lines[0].upToFirstOccurrenceOf ("\t", false, false).getDoubleValue()) << "the seconds since the start, in order";

    // Another mode names its own buttons: GTR's controllers are none of Live's notes.
    const auto live = lumo ({ "--virtual-presses", "1@1", "monitor", "--port", "K-Dorn", "--count", "1", "--mode", "Live" });
    // The button column is empty but its tab stays, so a line has the same columns whether or not
    // the mode knows the button. Without any output, index 0 gives an empty string and the
    // comparison fails.
    EXPECT_EQ (untimed (linesOf (live.out)[0]), "IN\tK-Dorn\tCC 23, value 127, channel 1\t");
}

TEST_F (CheckAndMonitor, MonitorTakesAFloodWholeAndEndsOnTimeOrOnUnplugging)
{
    // The count equals the number of messages sent, so the run ends through its count only if none
    // is lost.
    const auto flood = lumo ({ "--virtual-flood", "1000@1+1", "monitor", "--port", "K-Dorn", "--count", "1000" });
    EXPECT_EQ (flood.exitCode, 0) << flood.err;
    const auto lines = linesOf (flood.out);
    EXPECT_EQ (lines.size(), 1000);
    EXPECT_FALSE (flood.out.contains ("dropped"));
    // 1000 messages are 125 rounds of the eight buttons, so the last one is button 8's.
    EXPECT_EQ (untimed (lines[999]), "IN\tK-Dorn\tCC 19 (Gp Control #4), value 127, channel 1\tbutton 8");

    // Running out of time is a normal end for monitor, unlike for check, where silence gives exit
    // code 1.
    const auto quiet = lumo ({ "--virtual-devices", "monitor", "--port", "K-Dorn", "--seconds", "1" });
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_EQ (quiet.out, "");

    // Neither a count nor a time limit is given, so the unplugging at 1.5 s is what ends this run,
    // half a second after the press.
    const auto unplugged = lumo ({ "--virtual-presses", "5@1", "--virtual-unplug", "1.5", "monitor", "--port", "K-Dorn" });
    EXPECT_EQ (unplugged.exitCode, 1);
    EXPECT_EQ (linesOf (unplugged.out).size(), 1);
    EXPECT_EQ (unplugged.lastErrLine(), "K-Dorn was unplugged");
}
