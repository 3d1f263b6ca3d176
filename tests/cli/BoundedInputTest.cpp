/*
 * Runs the lumo program on mapping files it must refuse and on a machine that may have no MIDI
 * service. The tests judge it from outside, by exit status, standard output and error text.
 */
#include "support/LumoRunner.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace
{
    using LumoInput = LumoTest;
} // namespace

TEST_F (LumoInput, MappingFilesThatAreNoSmallRegularFilesAreRefusedAtOnce)
{
    // Opening a pipe for reading blocks until someone writes to it, and nobody does here.
    ASSERT_EQ (mkfifo (dir.getChildFile ("pipe.lumo").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (dir.getChildFile ("folder.lumo").createDirectory());
    {
        // Sparse: 200 MB on paper, nothing to read in the disk's time.
        juce::FileOutputStream out (dir.getChildFile ("large.lumo"));
        ASSERT_TRUE (out.openedOk());
        // One byte at offset 200,000,000 makes the file 200,000,001 bytes long, well over 1 MiB
        // (1,048,576). The block around the stream closes it before lumo reads the file.
        out.setPosition (200 * 1000 * 1000);
        out.writeByte (' ');
    }

    struct Case
    {
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        { "pipe.lumo", "it is not a regular file (a pipe or a device)" },
        { "/dev/zero", "it is not a regular file (a pipe or a device)" },
        { "folder.lumo", "it is a folder, not a file" },
        { "large.lumo", "the file is larger than 1 MiB" },
    };
    for (const auto& c : cases)
    {
        // Before the fix a pipe or /dev/zero never returned: the runner gives up after a minute.
        for (const auto& command : { juce::StringArray { "message", c.path },
                                     juce::StringArray { "--virtual-devices", "send", c.path, "--port", "K-Dorn" } })
        {
            // Four files with two commands each make eight runs. The send runs name a port that
            // the emulated devices provide, so only the file can make them fail.
            const auto run = lumo (command);
            EXPECT_EQ (run.exitCode, 1) << command.joinIntoString (" ");
            EXPECT_EQ (run.lastErrLine(), juce::String ("Could not load mapping data: ") + c.reason) << command.joinIntoString (" ");
            EXPECT_TRUE (run.out.isEmpty());
        }
    }
}

TEST_F (LumoInput, PortsWithoutAMidiServiceSaysSoOnceAndListsNothing)
{
    const auto run = lumo ({ "ports" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_FALSE (run.err.contains ("ALSA lib")) << "the MIDI library's own complaints stay out of the terminal";

    // This is the ALSA sequencer's device file. The checks above hold with or without it, those
    // below only without.
    if (juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "this machine has a MIDI service";

    EXPECT_TRUE (run.out.isEmpty());
    juce::StringArray lines;
    // The line break at the end would count as a second, empty line, so it is cut first.
    lines.addLines (run.err.trimEnd());
    ASSERT_EQ (lines.size(), 1) << run.err;
    EXPECT_TRUE (lines[0].startsWith ("this system has no MIDI service")) << lines[0];

    // The editor's side of the same service: an empty list, no complaint.
    const auto send = lumo ({ "send", "--port", "K-Dorn" });
    EXPECT_EQ (send.exitCode, 1);
    EXPECT_FALSE (send.err.contains ("ALSA lib"));
    EXPECT_EQ (send.lastErrLine(), "K-Dorn: device does not exist");
}
