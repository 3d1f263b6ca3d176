/*
 * Runs the lumo tool with one command line after another and checks its exit code, its two output
 * streams and, where something is sent, the MIDI trace it leaves in the scratch folder. The
 * expected messages are built byte by byte as hex text, and the same text is held against what the
 * message command prints and what send puts on the port. Map files are written into the scratch
 * folder first and then named on the command line. The exit codes follow one pattern: 0 for
 * success, 1 for a request that could not be carried out, 2 for a wrong command line.
 */
#include "support/LumoRunner.h"

#include <LumoBuildConfig.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
    using LumoTool = LumoTest;

    // Two upper-case digits a byte with single spaces between, as lumo prints them: { 11, 0 }
    // gives "0B 00". The values must be 0 to 255, since a negative int would come out as eight
    // digits.
    juce::String hex (std::initializer_list<int> bytes)
    {
        juce::StringArray parts;
        for (int b : bytes)
            parts.add (juce::String::toHexString (b).paddedLeft ('0', 2).toUpperCase());
        return parts.joinIntoString (" ");
    }

    /** The message for a mode's values, type and mode number, with trigger mode and device status. */
    juce::String expectedMessage (std::initializer_list<int> values, int type, int mode, int trigger = 0, int status = 0,
                                  std::initializer_list<int> channels = { 0, 0, 0, 0, 0, 0, 0, 0 })
    {
        // The message is 40 bytes: 6 up to the second 4E, 8 channels, 8 values, 17 settings and
        // the closing F7. Counted from 0, the type is byte 22, the trigger mode 23, the device
        // status 24 and the mode number 29. Channels are zero-based here, so channel 16 is 0F.
        return "F0 " + hex ({ LumoBuild::manufacturerId }) + " 03 00 4E 4E " + hex (channels) + " " + hex (values) + " "
               + hex ({ type, trigger, status, 0, 0, 0, 0, mode, 0, 0, 0, 0, 0, 0, 0, 0, 0 }) + " F7";
    }

    // One controller number a button, in button order. Copying an initializer_list does not copy
    // its elements, but this one's array lives as long as the program, so it can be handed to
    // expectedMessage freely.
    const std::initializer_list<int> gtrValues { 23, 24, 20, 21, 16, 17, 18, 19 };
} // namespace

TEST_F (LumoTool, HelpVersionAndUsageErrors)
{
    const auto help = lumo ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.out.contains ("usage: lumo"));

    const auto version = lumo ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.out.trim(), "lumo 1.03");

    // A bare call is a usage error, not a request for help.
    EXPECT_EQ (lumo ({}).exitCode, 2);
    EXPECT_EQ (lumo ({ "message", "a.lumo", "b.lumo" }).exitCode, 2);
    EXPECT_EQ (lumo ({ "ports", "extra" }).exitCode, 2);

    // The modes are numbered 0 to 6, so 7 and -1 lie just outside, and the two names are not ones
    // lumo takes. The error names Samplitude even where the argument does not, so it tells more
    // than what was refused.
    for (const auto* mode : { "7", "-1", "Cubase", "Samplitude/Cubase/x" })
    {
        const auto bad = lumo ({ "message", "--mode", mode });
        EXPECT_EQ (bad.exitCode, 2) << mode;
        EXPECT_TRUE (bad.err.contains ("Samplitude")) << mode;
    }
}

TEST_F (LumoTool, PortsListsOutputsThenInputsAndMarksTheEditorsPorts)
{
    const auto run = lumo ({ "--virtual-devices", "ports" });
    EXPECT_EQ (run.exitCode, 0);
    // The output's line has an "editor" field that the input's lacks; 81 is the product number
    // that --pid takes.
    EXPECT_EQ (run.out, "OUT\tK-Dorn\teditor\t81\tK-Dorn\nIN\tK-Dorn\t81\tK-Dorn\n");

    // This machine has no MIDI service: nothing to list, and that is no failure.
    const auto system = lumo ({ "ports" });
    // Only the exit code is checked, so what the machine has to list does not matter.
    EXPECT_EQ (system.exitCode, 0);
}

TEST_F (LumoTool, MessageForEachModeAfterStartUp)
{
    struct Case
    {
        const char* mode;
        juce::String expected;
    };
    // One case for each of the modes 0 to 6, asked for by name, by number ("2") and in lower case
    // ("cc"). The numbers after the values are the type and the mode number.
    const Case cases[] = {
        { "GTR", expectedMessage (gtrValues, 11, 0) },
        { "Ableton Live", expectedMessage ({ 40, 41, 42, 43, 44, 45, 46, 47 }, 9, 1) },
        { "2", expectedMessage ({ 89, 88, 86, 95, 91, 92, 93, 94 }, 9, 2) },
        { "Samplitude", expectedMessage ({ 78, 89, 86, 95, 91, 92, 93, 94 }, 9, 3) },
        // the user modes keep what the image held: the "GTR" template of start-up
        { "Note", expectedMessage (gtrValues, 9, 4) },
        { "cc", expectedMessage (gtrValues, 11, 5) },
        { "Program", expectedMessage (gtrValues, 12, 6) },
    };

    for (const auto& c : cases)
    {
        const auto run = lumo ({ "message", "--mode", c.mode });
        EXPECT_EQ (run.exitCode, 0) << c.mode << run.err;
        EXPECT_EQ (run.out, c.expected + "\n") << c.mode;
    }

    // Without --mode or a file the message is GTR's, the same as the first case.
    EXPECT_EQ (lumo ({ "message" }).out, expectedMessage (gtrValues, 11, 0) + "\n");
    // The two options change one byte each, next to each other after the type: the trigger mode
    // from 00 to 55 and the device status from 00 to 01.
    EXPECT_EQ (lumo ({ "message", "--toggle", "--slave" }).out, expectedMessage (gtrValues, 11, 0, 0x55, 1) + "\n");
}

TEST_F (LumoTool, MessageAfterLoadingAFileThenChoosingAMode)
{
    write ("cc.lumo", "<map mode=\"CC\"><controls><control id=\"2\" chan=\"16\" value=\"127\"/></controls></map>");

    const auto loaded = lumo ({ "message", "cc.lumo" });
    EXPECT_EQ (loaded.exitCode, 0) << loaded.err;
    // Controls the file leaves out are sent as 0, not as the start-up values. Control 2 fills the
    // second place in both groups: its value is 7F, and its channel 16 goes out as 0F.
    EXPECT_EQ (loaded.out, expectedMessage ({ 0, 127, 0, 0, 0, 0, 0, 0 }, 11, 5, 0, 0, { 0, 15, 0, 0, 0, 0, 0, 0 }) + "\n");

    // every mode sends its own map: Program its factory one, whatever the file brought to CC
    EXPECT_EQ (lumo ({ "message", "cc.lumo", "--mode", "Program" }).out, expectedMessage (gtrValues, 12, 6) + "\n");
    const auto live = expectedMessage ({ 40, 41, 42, 43, 44, 45, 46, 47 }, 9, 1) + "\n";
    // An explicit mode wins over the one in the file, whichever comes first on the command line.
    EXPECT_EQ (lumo ({ "message", "--mode", "Live", "cc.lumo" }).out, live);
    EXPECT_EQ (lumo ({ "message", "cc.lumo", "--mode", "Live" }).out, live);

    // Channels end at 16, so 17 is the first one refused. The load fails as a whole: no message is
    // printed, and the error names the control.
    write ("bad.lumo", "<map mode=\"CC\"><controls><control id=\"3\" chan=\"17\"/></controls></map>");
    const auto bad = lumo ({ "message", "bad.lumo" });
    EXPECT_EQ (bad.exitCode, 1);
    EXPECT_TRUE (bad.out.isEmpty());
    EXPECT_EQ (bad.lastErrLine(), "Could not load mapping data: control 3 has channel 17");

    // A file that is not there gives the general text with no detail after it.
    const auto missing = lumo ({ "message", "missing.lumo" });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_EQ (missing.lastErrLine(), "Could not load mapping data");
}

TEST_F (LumoTool, IdenticalUnitsAreListedAndReachedByTheirNumberedNames)
{
    // Unit 2 shows its boot loader's port instead of its own, so the third unit is listed as
    // "K-Dorn (2)". The number counts ports of the same name, not units.
    const auto run = lumo ({ "--virtual-kdorns", "3", "--virtual-stuck", "2", "ports" });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    juce::StringArray lines;
    lines.addLines (run.out);
    lines.removeEmptyStrings();
    const juce::StringArray expected { "OUT\tK-Dorn\teditor\t81\tK-Dorn", "OUT\tZelko firmware upgrade\t", "OUT\tK-Dorn (2)\teditor\t81\tK-Dorn",
                                       "IN\tK-Dorn\t81\tK-Dorn", "IN\tZelko firmware upgrade\t", "IN\tK-Dorn (2)\t81\tK-Dorn" };
    ASSERT_EQ (lines.size(), expected.size()) << run.out;
    // Only the starts are compared, which leaves open what follows the last tab on the boot
    // loader's lines.
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i].startsWith (expected[i])) << lines[i];

    const auto send = lumo ({ "--virtual-kdorns", "2", "--midi-trace", "t.txt", "send", "--port", "K-Dorn (2)" });
    EXPECT_EQ (send.exitCode, 0) << send.err;
    // addLines appends, so the port list has to go before the trace is read into the same array.
    lines.clear();
    lines.addLines (dir.getChildFile ("t.txt").loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains (" OUT \"K-Dorn (2)\" F0 ")) << lines[0];

    // With a single unit the numbered name must fail and not fall back to the plain one.
    const auto gone = lumo ({ "--virtual-devices", "send", "--port", "K-Dorn (2)" });
    EXPECT_EQ (gone.exitCode, 1);
    EXPECT_TRUE (gone.err.contains ("K-Dorn (2): device does not exist")) << gone.err;
}

TEST_F (LumoTool, SendWritesOneMessageToThePort)
{
    const auto run = lumo ({ "--virtual-devices", "--midi-trace", "t.txt", "send", "--mode", "Logic", "--port", "K-Dorn" });
    EXPECT_EQ (run.exitCode, 0) << run.err;

    juce::StringArray lines;
    lines.addLines (dir.getChildFile ("t.txt").loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 1);
    const auto expected = expectedMessage ({ 89, 88, 86, 95, 91, 92, 93, 94 }, 9, 2);
    // Six question marks stand for the microseconds, and the match is case-sensitive, so the hex
    // must be in upper case.
    EXPECT_TRUE (lines[0].matchesWildcard ("*.?????? OUT \"K-Dorn\" " + expected, false)) << lines[0];
    // 40 bytes of two digits with 39 spaces between are 119 characters. The quote and space
    // searched for are those after the port's name, where the message begins.
    EXPECT_EQ (lines[0].fromFirstOccurrenceOf ("\" ", false, false).length(), 40 * 3 - 1);
}

TEST_F (LumoTool, SendFailures)
{
    // A missing port is a failed request here, with exit code 1, and not a usage error.
    const auto noPort = lumo ({ "--virtual-devices", "send" });
    EXPECT_EQ (noPort.exitCode, 1);
    EXPECT_EQ (noPort.lastErrLine(), "No device selected");

    // Port names are matched with their case.
    const auto wrongCase = lumo ({ "--virtual-devices", "send", "--port", "k-dorn" });
    EXPECT_EQ (wrongCase.exitCode, 1);
    EXPECT_EQ (wrongCase.lastErrLine(), "k-dorn: device does not exist");

    // The same name fails without --virtual-devices, since no emulated unit is there to answer to
    // it.
    const auto noBus = lumo ({ "send", "--port", "K-Dorn" });
    EXPECT_EQ (noBus.exitCode, 1);
    EXPECT_EQ (noBus.lastErrLine(), "K-Dorn: device does not exist");

    write ("bad.lumo", "not xml");
    const auto badFile = lumo ({ "--virtual-devices", "--midi-trace", "t.txt", "send", "bad.lumo", "--port", "K-Dorn" });
    EXPECT_EQ (badFile.exitCode, 1);
    EXPECT_EQ (badFile.lastErrLine(), "Could not load mapping data");
    // A file that cannot be loaded must stop the command before anything is sent. A trace that was
    // never created also reads as empty.
    EXPECT_TRUE (dir.getChildFile ("t.txt").loadFileAsString().isEmpty());
}

TEST_F (LumoTool, LeavesTheTestersSettingsAlone)
{
    // Every run sees scratch folders for HOME, XDG_CONFIG_HOME and, where a mount namespace can be
    // made, /var (the common settings); whatever lumo makes there would land in a user's own.
    EXPECT_TRUE (commonFolderIsolated()) << "no mount namespace here: /var is the machine's own";
    write ("cc.lumo", "<map mode=\"CC\"><controls><control id=\"2\" chan=\"16\" value=\"127\"/></controls></map>");

    // The commands differ in what they touch: a message alone, a loaded file with options, a send,
    // a port list and a look-up by name.
    const juce::StringArray runs[] = {
        { "message" },
        { "message", "cc.lumo", "--mode", "Logic", "--toggle" },
        { "--virtual-devices", "send", "cc.lumo", "--port", "K-Dorn" },
        { "--virtual-devices", "ports" },
        { "identify", "K-Dorn" },
    };
    for (const auto& args : runs)
    {
        const auto run = lumo (args);
        EXPECT_EQ (run.exitCode, 0) << args.joinIntoString (" ") << "\n" << run.err;
        // Joined into one string, so that a failure shows the names of what was made.
        EXPECT_EQ (run.madeInSettingsFolders.joinIntoString (", "), "") << args.joinIntoString (" ");
    }
}

TEST_F (LumoTool, EmulateSaysSoWhereThereIsNoSequencerAndRefusesUnitsItDoesNotEmulate)
{
    // Checked before the sequencer is looked for.
    const auto missingUnit = lumo ({ "emulate", "--kdorns", "2", "--press", "3:1@1" });
    // The press asks for button 1 of unit 3 where only two units are emulated.
    EXPECT_EQ (missingUnit.exitCode, 2);
    EXPECT_TRUE (missingUnit.err.startsWith ("lumo: there is no emulated K-Dorn 3\n")) << missingUnit.err;
    // The first press in the list is valid, and the error quotes only the one that is not.
    const auto badPress = lumo ({ "emulate", "--press", "1@1,9@1" });
    EXPECT_EQ (badPress.exitCode, 2);
    EXPECT_TRUE (badPress.err.startsWith ("lumo: --press takes [UNIT:]BUTTON@SECONDS (button 1 to 8), not \"9@1\"")) << badPress.err;

#if JUCE_WINDOWS
    const auto onWindows = lumo ({ "emulate" });
    EXPECT_EQ (onWindows.exitCode, 1);
    EXPECT_TRUE (onWindows.lastErrLine().startsWith ("lumo emulate is for Linux: Windows has no virtual MIDI ports without a "
                                                     "third-party driver.")) << onWindows.err;
#else
    // The skip leaves the test at once, so it stands after the argument checks, which hold on any
    // system.
    if (juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "this system has a sequencer: lumo emulate would serve its units until stopped";
    const auto noSequencer = lumo ({ "emulate", "--kdorns", "2" });
    EXPECT_EQ (noSequencer.exitCode, 1);
    EXPECT_TRUE (noSequencer.out.isEmpty()) << noSequencer.out;
    // The text is checked at both ends, which leaves the part in brackets free to differ between
    // systems.
    EXPECT_TRUE (noSequencer.lastErrLine().startsWith ("There is no ALSA sequencer on this system (")) << noSequencer.err;
    EXPECT_TRUE (noSequencer.lastErrLine().endsWith ("--virtual-devices emulates units inside the program instead."));
#endif
}
