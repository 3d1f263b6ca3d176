/*
 * Runs AppOptions::parse on argument lists handed to it directly, so no program is started. The
 * first test reads back the options that a valid list fills in, the second follows the file to
 * open, and the third looks at the text of the refusals. Each call to parse gets a fresh
 * AppOptions, so nothing set by one list can show up in the result of another.
 */
#include "shell/AppOptions.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

TEST (AppOptionsTest, AcceptsEveryOptionAndResolvesPaths)
{
    AppOptions o;
    const auto parsed = AppOptions::parse ({ "--virtual-devices", "--virtual-fault", "silent-erase", "--midi-trace", "t.txt",
                                             "--settings-dir", "/tmp/lumo-settings", "--firmware-server", "http://127.0.0.1:8000/",
                                             "--language", "de" },
                                           o);
    ASSERT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
    EXPECT_TRUE (o.virtualDevices);
    EXPECT_EQ (o.virtualFault, "silent-erase");
    // Without a folder argument, parse resolves a relative path against the process's working
    // directory; the absolute settings folder stays as given.
    EXPECT_EQ (o.midiTrace, juce::File::getCurrentWorkingDirectory().getChildFile ("t.txt"));
    EXPECT_EQ (o.settingsDir, juce::File ("/tmp/lumo-settings"));
    EXPECT_EQ (o.firmwareServer, "http://127.0.0.1:8000/");
    EXPECT_EQ (o.language, "de");

    // The emulation's options imply the emulated devices.
    AppOptions units;
    // A repeated --virtual-press adds to the list in the order given instead of replacing the
    // earlier one. Unit 2 can be stuck here because three units are asked for.
    ASSERT_TRUE (AppOptions::parse ({ "--virtual-press", "2:4@1.5", "--virtual-kdorns", "3", "--virtual-stuck", "2", "--virtual-press", "8@0" }, units).wasOk());
    EXPECT_TRUE (units.virtualDevices);
    EXPECT_EQ (units.virtualKdorns, 3);
    EXPECT_EQ (units.virtualStuck, 2);
    EXPECT_EQ (units.virtualPresses, juce::StringArray ({ "2:4@1.5", "8@0" }));

    AppOptions none;
    EXPECT_TRUE (AppOptions::parse ({}, none).wasOk());
    EXPECT_FALSE (none.virtualDevices);
    EXPECT_EQ (none.settingsDir, juce::File());
    EXPECT_EQ (none.fileToOpen, juce::File());
}

TEST (AppOptionsTest, AFileToOpenIsTakenFromTheFolderOfThisStart)
{
    const juce::File cwd ("/home/someone/maps");
    // "../b.lumo" climbs from maps to /home/someone, and an absolute path ignores the folder.
    // After "--" a leading dash no longer marks an option, so "-dash.lumo" counts as a file, while
    // "-mapping.lumo" in the next test is refused.
    const std::pair<juce::StringArray, const char*> cases[] = {
        { { "a.lumo" }, "/home/someone/maps/a.lumo" },
        { { "../b.lumo", "--virtual-devices" }, "/home/someone/b.lumo" },
        { { "--settings-dir", "s", "/abs/c.lumo" }, "/abs/c.lumo" },
        { { "--", "-dash.lumo" }, "/home/someone/maps/-dash.lumo" },
    };
    for (const auto& [args, expected] : cases)
    {
        AppOptions o;
        ASSERT_TRUE (AppOptions::parse (args, o, cwd).wasOk()) << args.joinIntoString (" ");
        EXPECT_EQ (o.fileToOpen, juce::File (expected)) << args.joinIntoString (" ");
    }
}

TEST (AppOptionsTest, RefusesWhatItDoesNotKnowWithAReason)
{
    const auto scratch = makeScratchFolder ("lumo-options");
    const auto file = scratch.getChildFile ("a.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));

    const std::pair<juce::StringArray, const char*> cases[] = {
        { { "--bogus" }, "unknown option \"--bogus\"" },
        { { "-mapping.lumo" }, "unknown option \"-mapping.lumo\"" },
        { { "a.lumo", "b.lumo" }, "only one file can be opened" },
        { { "--settings-dir" }, "--settings-dir needs a value" },
        { { "--language" }, "--language needs a value" },
        { { "--midi-trace", "" }, "--midi-trace needs a value" },
        { { "--virtual-fault", "late:5" }, "--virtual-fault needs --virtual-devices" },
        { { "--settings-dir", file.getFullPathName() }, "is a file, not a folder" },
    };
    for (const auto& [args, reason] : cases)
    {
        AppOptions o;
        const auto parsed = AppOptions::parse (args, o);
        EXPECT_TRUE (parsed.failed()) << args.joinIntoString (" ");
        // The expected reasons may be mere fragments: the one about a file that is not a folder
        // leaves out the rest of the message.
        EXPECT_TRUE (parsed.getErrorMessage().contains (reason)) << parsed.getErrorMessage();
    }
    scratch.deleteRecursively();
}
