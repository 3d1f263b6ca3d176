// The options both programs share are refused alike: exit status 2 and the same reason.

#include "support/LumoRunner.h"
#include "support/ScratchFolder.h"

namespace
{
    /** The reason the program gave: its first line on stderr, without the program's name. */
    juce::String reasonOf (const LumoRun& run, const juce::String& program)
    {
        // Cuts "lumo: unknown option" down to "unknown option". If stderr is empty or lacks the
        // prefix, the result is an empty string, which the startsWith check below turns into a
        // failure.
        juce::StringArray lines;
        lines.addLines (run.err);
        return lines[0].fromFirstOccurrenceOf (program + ": ", false, false);
    }
} // namespace

TEST (BadOptions, BothProgramsRefuseThemAlike)
{
    const auto dir = makeScratchFolder ("lumo-bad-options");
    ASSERT_TRUE (dir.isDirectory());
    const auto aFile = dir.getChildFile ("a file");
    ASSERT_TRUE (aFile.replaceWithText ("x"));

    // Reasons are matched as beginnings, so those ending in ": " only pin down which option is
    // blamed. The second case names an existing folder, which cannot be written as a trace file.
    // "3:1@1" asks for unit 3 while only two units are emulated.
    const std::pair<juce::StringArray, juce::String> cases[] = {
        { { "--midi-trace", "/nonexistent/dir/t.txt" }, "--midi-trace: cannot write /nonexistent/dir/t.txt" },
        { { "--midi-trace", dir.getFullPathName() }, "--midi-trace: cannot write " + dir.getFullPathName() },
        { { "--bogus" }, "unknown option \"--bogus\"" },
        { { "--midi-trace", "" }, "--midi-trace needs a value" },
        { { "--virtual-fault", "late:5" }, "--virtual-fault needs --virtual-devices" },
        { { "--virtual-devices", "--virtual-fault", "late" }, "--virtual-fault: " },
        { { "--firmware-server", "ftp://example.org/" }, "--firmware-server: " },
        { { "--virtual-kdorns", "0" }, "--virtual-kdorns needs a number from 1 to 16, got \"0\"" },
        { { "--virtual-kdorns", "17" }, "--virtual-kdorns needs a number from 1 to 16, got \"17\"" },
        { { "--virtual-stuck", "2" }, "--virtual-stuck: there is no emulated K-Dorn 2" },
        { { "--virtual-press", "9@1" }, "--virtual-press takes [UNIT:]BUTTON@SECONDS (button 1 to 8), not \"9@1\"" },
        { { "--virtual-press", "3:1@1", "--virtual-kdorns", "2" }, "--virtual-press: there is no emulated K-Dorn 3" },
    };
    for (const auto& [options, reason] : cases)
    {
        SCOPED_TRACE (options.joinIntoString (" "));
        // lumo gets a command after the options, while the editor runs on the options alone.
        auto lumoArgs = options;
        lumoArgs.add ("message");
        const auto lumo = runLumo (lumoArgs, dir);
        const auto editor = runProgram ("kdorn-lumo", options, dir);

        EXPECT_EQ (lumo.exitCode, 2) << lumo.err;
        EXPECT_EQ (editor.exitCode, 2) << editor.err;
        EXPECT_TRUE (reasonOf (lumo, "lumo").startsWith (reason)) << lumo.err;
        // The check above ties only the start of lumo's reason to the table; this one compares the
        // whole first lines, so the wording after that start must agree as well.
        EXPECT_EQ (reasonOf (editor, "kdorn-lumo"), reasonOf (lumo, "lumo"));
        EXPECT_TRUE (lumo.out.isEmpty()) << lumo.out;
    }
    // A refused trace path must not leave a file or its folders behind.
    EXPECT_FALSE (juce::File ("/nonexistent/dir/t.txt").exists());
    dir.deleteRecursively();
}
