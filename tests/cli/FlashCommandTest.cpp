#include "support/Environment.h"
#include "support/LumoRunner.h"

#include "cli/CommandTable.h"
#include "cli/Commands.h"
#include "devices/VirtualDevices.h"
#include "ports/MidiPorts.h"

#include <LumoBuildConfig.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace
{
    /** Runs lumo on the emulated devices in a scratch folder, with a MIDI trace. */
    class FlashCommand : public LumoTest
    {
    protected:
        LumoRun lumo (juce::StringArray args, const juce::String& fault = {})
        {
            juce::StringArray global { "--virtual-devices", "--midi-trace", "trace.txt" };
            if (fault.isNotEmpty())
                global.addArray ({ "--virtual-fault", fault });
            global.addArray (args);
            return runLumo (global, dir, stateHome());
        }

        /** `lumo firmware flash ARGS` in this process, as the tool runs it, with what it prints
            caught, but on the fast emulated devices and the session's short waits: the tool's are
            a device's (1.35 s after the request, 10 s for a device that does not come back), and
            the tool's run on the real clock is RestartsTheKDornAndWritesTheImage's. */
        LumoRun flashHere (const juce::StringArray& args, const juce::String& fault = {}, int units = 1, int stuck = 0)
        {
            LumoRun run;
            VirtualDevices::Setup setup;
            setup.fault = fault;
            setup.units = units;
            setup.stuck = stuck;
            setup.timing = BootLoaderDevice::Timing::fast();
            if (! VirtualDevices::install (setup).wasOk() || ! MidiPorts::setTraceFile (dir.getChildFile ("trace.txt")))
            {
                ADD_FAILURE() << "the emulated devices or the trace did not start";
                return run;
            }
            // The upgrade history goes to the test's state folder, as the tool's runs have it.
#if JUCE_WINDOWS
            const char* const stateVariable = "LOCALAPPDATA";
#else
            const char* const stateVariable = "XDG_STATE_HOME";
#endif
            const auto stateBefore = juce::SystemStats::getEnvironmentVariable (stateVariable, {});
            setenv (stateVariable, stateHome().getFullPathName().toRawUTF8(), 1);

            auto waits = zelko::UpgradeSession::Timing::fast();
            waits.returnWaitMs = 500; // the device that does not come back

            const auto& commands = Cli::commands();
            const auto flash = std::find_if (commands.begin(), commands.end(),
                                             [] (const Cli::Command& c) { return juce::String (c.name) == "firmware flash"; });
            std::ostringstream out, err;
            auto* const toldOut = std::cout.rdbuf (out.rdbuf());
            auto* const toldErr = std::cerr.rdbuf (err.rdbuf());
            run.exitCode = Cli::firmwareFlash (Cli::readArguments (*flash, args, dir), waits);
            std::cout.rdbuf (toldOut);
            std::cerr.rdbuf (toldErr);
            run.out = juce::String::fromUTF8 (out.str().c_str());
            run.err = juce::String::fromUTF8 (err.str().c_str());

            if (stateBefore.isEmpty())
                unsetenv (stateVariable);
            else
                setenv (stateVariable, stateBefore.toRawUTF8(), 1);
            MidiPorts::setTraceFile ({});
            VirtualDevices::uninstall();
            return run;
        }

        /** `units` emulated K-Dorns, unit `stuck` of them in its boot loader with broken firmware. */
        LumoRun lumoWithStuckUnit (int units, int stuck, juce::StringArray args)
        {
            juce::StringArray all ("--virtual-kdorns", juce::String (units), "--virtual-stuck", juce::String (stuck));
            all.addArray (args);
            return lumo (all);
        }

        juce::StringArray history()
        {
            const auto run = runLumo ({ "firmware", "history" }, dir, stateHome());
            EXPECT_EQ (run.exitCode, 0) << run.err;
            juce::StringArray lines;
            lines.addLines (run.out.trimEnd());
            lines.removeEmptyStrings();
            return lines;
        }

        /** An image file named as the K-Dorn's firmware is, unless `name` says otherwise. */
        juce::String image (int size, juce::String name = {})
        {
            juce::MemoryBlock bytes ((size_t) size);
            for (int i = 0; i < size; ++i)
                bytes[(size_t) i] = (char) (i * 7 + i / 512);
            if (name.isEmpty())
                name = "k_dorn_" + juce::String (size) + ".bin";
            dir.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
            return name;
        }

        /** The image bytes the boot loader was sent, block by block, decoded from the trace. */
        std::vector<std::uint8_t> writtenImage() const
        {
            std::vector<std::uint8_t> packetBytes;
            for (const auto& line : trace())
            {
                if (! line.contains ("OUT \"Zelko firmware upgrade\" 9F "))
                    continue;
                const auto hex = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf ("\" 9F ", false, false), " ", "");
                if (hex.size() == 2)
                    packetBytes.push_back ((std::uint8_t) ((hex[0].getHexValue32() << 4) | hex[1].getHexValue32()));
            }

            // Write packets: 530 bytes, command 0x01 at byte 14; the command packets are 17.
            std::vector<std::uint8_t> image;
            for (size_t i = 0; i + 17 <= packetBytes.size();)
            {
                if (packetBytes[i + 14] == 0x01 && i + 530 <= packetBytes.size())
                {
                    image.insert (image.end(), packetBytes.begin() + (std::ptrdiff_t) i + 17, packetBytes.begin() + (std::ptrdiff_t) i + 529);
                    i += 530;
                }
                else
                {
                    i += 17;
                }
            }
            return image;
        }

        int countLines (const juce::String& ending) const
        {
            int n = 0;
            for (const auto& line : trace())
                n += line.endsWith (ending) ? 1 : 0;
            return n;
        }

        juce::StringArray trace() const
        {
            juce::StringArray lines;
            lines.addLines (dir.getChildFile ("trace.txt").loadFileAsString().trimEnd());
            lines.removeEmptyStrings();
            return lines;
        }

    };

    juce::String hexId() { return juce::String::toHexString ((int) LumoBuild::manufacturerId).paddedLeft ('0', 2).toUpperCase(); }
} // namespace

// The largest image, paced, against the boot loader as strict and as slow as a device: the one
// upgrade of this size on the real clock outside the wizard (the exchange takes it on a simulated one).
TEST_F (FlashCommand, RestartsTheKDornAndWritesTheImage)
{
    const auto name = image (63487);
    const auto run = lumo ({ "firmware", "flash", name, "--port", "K-Dorn" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("Your firmware has been upgraded!\nK-Dorn is back on \"K-Dorn\"\n")) << run.out;
    EXPECT_TRUE (run.out.contains ("Installing..."));
    EXPECT_TRUE (run.out.contains ("100%  63487/63487 bytes"));

    // Every block answered, and what went out is the image (padded with zeros to whole blocks).
    EXPECT_EQ (countLines ("IN \"Zelko firmware upgrade\" 9F 01 00"), 124);
    juce::MemoryBlock expected;
    dir.getChildFile (name).loadFileAsData (expected);
    auto written = writtenImage();
    ASSERT_EQ (written.size(), 124u * 512);
    EXPECT_TRUE (std::all_of (written.begin() + 63487, written.end(), [] (auto b) { return b == 0; }));
    written.resize (63487);
    EXPECT_TRUE (std::equal (written.begin(), written.end(), (const std::uint8_t*) expected.getData()));

    // The 8-byte request with its lead-in goes to the K-Dorn; the exchange to its boot loader.
    const auto lines = trace();
    ASSERT_GE (lines.size(), 3);
    EXPECT_TRUE (lines[0].endsWith ("OUT \"K-Dorn\" F0 " + hexId() + " 03 00 55 55 7F F7")) << lines[0];
    EXPECT_TRUE (lines[1].endsWith ("OUT \"K-Dorn\" 8F 7F 7F")) << lines[1];
    EXPECT_TRUE (lines[2].endsWith ("OUT \"Zelko firmware upgrade\" 8F 7F 7F")) << lines[2];
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("IN \"Zelko firmware upgrade\" 9F 02 00")) << lines[lines.size() - 1];

    // Every line's time has microseconds.
    for (const auto& line : lines)
        ASSERT_TRUE (line.upToFirstOccurrenceOf (" ", false, false).matchesWildcard ("*.??????", false)
                     && line.upToFirstOccurrenceOf (".", false, false).containsOnly ("0123456789")) << line;
}

namespace
{
    const juce::String stuckPort = "Zelko firmware upgrade";
    const juce::String alreadyInUpgradeMode = "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again.";
} // namespace

// A unit stuck in its boot loader beside a healthy one of its kind is upgraded where it is: no
// upgrade-mode request, every block to its boot loader, and it is back once a port of its own
// appears, not on the healthy unit's port that was there all along.
TEST_F (FlashCommand, RescuesAStuckUnitNamedByPid)
{
    const auto name = image (1024);
    const auto run = lumoWithStuckUnit (2, 2, { "firmware", "flash", name, "--port", stuckPort, "--pid", "81" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.startsWith (alreadyInUpgradeMode + "\nUpgrading it now as K-Dorn (--pid 81).\n")) << run.out;
    EXPECT_TRUE (run.out.endsWith ("Your firmware has been upgraded!\nK-Dorn is back on \"K-Dorn (2)\"\n")) << run.out;

    for (const auto& line : trace())
        ASSERT_FALSE (line.contains (" OUT \"K-Dorn")) << "sent to a K-Dorn's port: " << line;
    EXPECT_EQ (countLines ("IN \"Zelko firmware upgrade\" 9F 01 00"), 2);
    juce::MemoryBlock expected;
    dir.getChildFile (name).loadFileAsData (expected);
    auto written = writtenImage();
    written.resize (1024);
    EXPECT_TRUE (std::equal (written.begin(), written.end(), (const std::uint8_t*) expected.getData()));

    const auto lines = history();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].matchesWildcard ("*\t81 K-Dorn\tZelko firmware upgrade\t" + name + "\t1024\t*\tstarted\t*", false)) << lines[0];
    EXPECT_TRUE (lines[1].matchesWildcard ("*\t81 K-Dorn\tZelko firmware upgrade\t" + name + "\t1024\t*\t2\t*\tok\t*", false)) << lines[1];
}

// Without --pid the product is the one whose upgrade did not finish; with neither, lumo cannot
// tell what the unit is and sends nothing. A rescue that ends well closes the attempt.
TEST_F (FlashCommand, RescuesTheProductTheHistoryLeftUnfinished)
{
    const auto name = image (600);
    const juce::StringArray args { "firmware", "flash", name, "--port", stuckPort };

    const auto refused = lumoWithStuckUnit (1, 1, args);
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_TRUE (refused.err.startsWith (alreadyInUpgradeMode + "\n")) << refused.err;
    EXPECT_EQ (refused.lastErrLine(), "lumo: the upgrade history knows no unit left in its boot loader: name the product with --pid");
    EXPECT_TRUE (trace().isEmpty()) << trace().joinIntoString ("\n");

    // An attempt opened before its erase and never completed: its unit was left without firmware.
    const auto log = stateHome().getChildFile ("ZelkoAudio/KDorn/upgrades.log");
    ASSERT_TRUE (log.getParentDirectory().createDirectory());
    const juce::String opening = "2026-12-01T10:00:00.000Z\t81 K-Dorn\tK-Dorn\tk_dorn_2.bin\t2048\t-\t0\t0.0\tstarted\tcut0ff";
    ASSERT_TRUE (log.replaceWithText (opening + "\n"));
    ASSERT_EQ (history(), juce::StringArray (opening, "unfinished\t" + opening));

    const auto run = lumoWithStuckUnit (1, 1, args);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.startsWith (alreadyInUpgradeMode + "\nThe last upgrade of a K-Dorn did not finish: upgrading it now.\n")) << run.out;
    EXPECT_TRUE (run.out.endsWith ("K-Dorn is back on \"K-Dorn\"\n")) << run.out;
    EXPECT_EQ (countLines ("IN \"Zelko firmware upgrade\" 9F 01 00"), 2);

    const auto lines = history();
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], opening);
    EXPECT_TRUE (lines[2].matchesWildcard ("*\t81 K-Dorn\tZelko firmware upgrade\t" + name + "\t600\t*\tok\t*", false)) << lines[2];
}

TEST_F (FlashCommand, RefusesBeforeSendingAnything)
{
    const struct
    {
        juce::StringArray args;
        const char* lastLine;
    } cases[] = {
        { { "firmware", "flash", image (511), "--port", "K-Dorn" }, "Firmware Error!" },
        { { "firmware", "flash", image (63488), "--port", "K-Dorn" }, "Firmware Error!" },
        { { "firmware", "flash", "missing.bin", "--port", "K-Dorn" }, "Firmware Error!" },
        { { "firmware", "flash", image (1024), "--port", "Some Synth" }, "This device is not able to be upgraded by this software." },
        { { "firmware", "flash", image (1024), "--port", "K-Dorn 2" }, "K-Dorn 2: device does not exist" },
        // The wizard's safeguards: the image's name and the product on the port.
        { { "firmware", "flash", image (1024, "trivo_pro_x_3.bin"), "--port", "K-Dorn" },
          "Not the matching firmware! (trivo_pro_x_3.bin is not an image for K-Dorn; --force writes anyway)" },
        { { "firmware", "flash", image (1024), "--port", "K-Dorn", "--pid", "94" },
          "--pid 94 is not the product on \"K-Dorn\" (81, K-Dorn); --force writes anyway" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = lumo (c.args);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.lastErrLine(), c.lastLine);
        EXPECT_TRUE (trace().isEmpty()) << trace().joinIntoString ("\n");
    }
}

TEST_F (FlashCommand, ForceWritesAnImageOfAnotherName)
{
    const auto run = flashHere ({ image (1024, "other.bin"), "--port", "K-Dorn", "--force" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (countLines ("IN \"Zelko firmware upgrade\" 9F 01 00"), 2);
}

// A failure after the boot loader appeared leaves no device in it: the reset goes out, as the wizard's close does.
TEST_F (FlashCommand, BootLoaderFailureIsTheLastLineAndTheDeviceIsReset)
{
    const auto leadIn = juce::String ("OUT \"Zelko firmware upgrade\" 8F 7F 7F");

    const struct
    {
        const char* fault;
        const char* lastLine;
        int leadIns; // the exchange's own, then the reset's
    } cases[] = {
        { "restart-needed", "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect", 3 + 1 },
        { "silent-erase", "Could not erase existing firmware", 2 + 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault);
        const auto run = flashHere ({ image (1024), "--port", "K-Dorn" }, c.fault);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.lastErrLine(), c.lastLine);
        EXPECT_TRUE (run.out.contains ("Sent the reset packet to 1 boot-loader port")) << run.out;
        EXPECT_EQ (countLines (leadIn), c.leadIns);

        // The reset packet, nibble by nibble, is the last thing sent.
        const auto lines = trace();
        int lastLeadIn = -1;
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].endsWith (leadIn))
                lastLeadIn = i;
        ASSERT_GE (lastLeadIn, 0);
        int outAfter = 0;
        for (int i = lastLeadIn + 1; i < lines.size(); ++i)
            outAfter += lines[i].contains (" OUT ") ? 1 : 0;
        EXPECT_EQ (outAfter, 17);
        EXPECT_TRUE (lines[lastLeadIn + 15].endsWith ("9F 00 02")) << lines[lastLeadIn + 15]; // the command byte
    }
}

// A unit pulled out mid-write is reported as such, within about a second, and its attempt stays
// unfinished; a unit that is there and silent keeps the boot loader's own text.
TEST_F (FlashCommand, AUnitPulledOutMidWriteIsReportedAsDisconnected)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto run = lumo ({ "firmware", "flash", image (3000), "--port", "K-Dorn" }, "vanish-block:2");
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.lastErrLine(), "K-Dorn was disconnected during the upgrade, and its firmware is incomplete. "
                                  "Plug it in again (it starts in firmware upgrade mode) and upgrade it once more.");
    EXPECT_FALSE (run.out.contains ("Your firmware has been upgraded!")) << run.out;
    EXPECT_LT (seconds, 6.0) << "noticed only once the block's budget ran out";
    const auto lines = history();
    ASSERT_EQ (lines.size(), 3);
    EXPECT_TRUE (lines[1].contains ("	K-Dorn was disconnected during the upgrade")) << lines[1];
    EXPECT_EQ (lines[2], "unfinished\t" + lines[0]);

    // A unit that is there and silent keeps its text; on short waits, as its budget is the whole wait.
    const auto silent = flashHere ({ image (3000), "--port", "K-Dorn" }, "silent-block:2");
    EXPECT_EQ (silent.lastErrLine(), "Could not write new firmware");
}

// After its reset the device must come back under its port name: lumo says whether it did.
TEST_F (FlashCommand, ADeviceThatDoesNotComeBackIsAFailure)
{
    const auto run = flashHere ({ image (1024), "--port", "K-Dorn" }, "no-return");
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.out.contains ("Your firmware has been upgraded!")) << run.out;
    EXPECT_EQ (run.lastErrLine(), "K-Dorn has not come back: unplug it and plug it in again");
    EXPECT_EQ (countLines ("IN \"Zelko firmware upgrade\" 9F 02 00"), 1);
}

TEST_F (FlashCommand, EveryAttemptIsInTheHistoryAndAnUnfinishedOneIsShown)
{
    ASSERT_EQ (flashHere ({ image (1024), "--port", "K-Dorn" }).exitCode, 0);
    EXPECT_EQ (flashHere ({ image (512), "--port", "K-Dorn" }, "no-return").exitCode, 1);
    ASSERT_EQ (flashHere ({ image (600), "--port", "K-Dorn" }, "silent-erase").exitCode, 1);

    // Each attempt reached the erase: opened before it, completed at the end.
    const auto run = runLumo ({ "firmware", "history" }, dir, stateHome());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;
    juce::StringArray lines;
    lines.addLines (run.out.trimEnd());
    ASSERT_EQ (lines.size(), 7) << run.out;
    EXPECT_TRUE (lines[0].matchesWildcard ("*\t81 K-Dorn\tK-Dorn\tk_dorn_1024.bin\t1024\t*\t0\t*\tstarted\t*", false)) << lines[0];
    EXPECT_TRUE (lines[1].matchesWildcard ("*\t81 K-Dorn\tK-Dorn\tk_dorn_1024.bin\t1024\t*\t2\t*\tok\t*", false)) << lines[1];
    EXPECT_TRUE (lines[3].contains ("\tok, K-Dorn has not come back: unplug it and plug it in again\t")) << lines[3];
    EXPECT_TRUE (lines[5].matchesWildcard ("*\tk_dorn_600.bin\t600\t*\t0\t*\tCould not erase existing firmware\t*", false)) << lines[5];
    EXPECT_EQ (lines[6], "unfinished\t" + lines[4]);

    // A line that cannot be read is skipped, said once; the rest stays readable.
    const auto log = stateHome().getChildFile ("ZelkoAudio/KDorn/upgrades.log");
    ASSERT_TRUE (log.appendText ("not a line of the history\n"));
    const auto again = runLumo ({ "firmware", "history" }, dir, stateHome());
    EXPECT_EQ (again.exitCode, 0);
    EXPECT_EQ (again.out, run.out);
    EXPECT_EQ (again.err.trimEnd(), "lumo: 1 line of the upgrade history could not be read and was skipped");
}

// A log that cannot be written never fails an upgrade; lumo says so once.
TEST_F (FlashCommand, AnUnwritableHistoryIsReportedOnceAndTheUpgradeGoesOn)
{
    stateHome().replaceWithText ("a file where the state folder should be");
    const auto run = flashHere ({ image (1024), "--port", "K-Dorn" });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("K-Dorn is back on \"K-Dorn\"")) << run.out;
    juce::StringArray errLines;
    errLines.addLines (run.err.trimEnd());
    ASSERT_EQ (errLines.size(), 1) << run.err;
    EXPECT_TRUE (errLines[0].startsWith ("lumo: Could not write the upgrade history ")) << errLines[0];
    EXPECT_TRUE (errLines[0].endsWith ("(the upgrade goes on)")) << errLines[0];
}

TEST_F (FlashCommand, UsageErrors)
{
    EXPECT_EQ (lumo ({ "firmware", "flash", image (1024) }).exitCode, 2);
    EXPECT_EQ (lumo ({ "firmware", "flash", "--port", "K-Dorn" }).exitCode, 2);
    EXPECT_EQ (lumo ({ "firmware", "flash", image (1024), "--port", "K-Dorn", "--pid", "x" }).exitCode, 2);
    EXPECT_EQ (lumo ({ "firmware", "flash", image (1024), "--port", "K-Dorn", "--force", "x" }).exitCode, 2);
}

// A second K-Dorn stuck in its boot loader, listed first: lumo writes only to the boot loader that
// appeared after its request, and sends the stuck unit nothing at all.
TEST_F (FlashCommand, AStuckUnitBesideGetsNothingAndEveryBlockGoesToTheNewBootLoader)
{
    const auto run = flashHere ({ image (1500), "--port", "K-Dorn" }, {}, 2, 2);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("K-Dorn is back on \"K-Dorn\"")) << run.out;

    int toStuck = 0, fromStuck = 0;
    for (const auto& line : trace())
    {
        toStuck += line.contains ("OUT \"Zelko firmware upgrade\" ") ? 1 : 0;
        fromStuck += line.contains ("IN \"Zelko firmware upgrade\" ") ? 1 : 0;
    }
    EXPECT_EQ (toStuck, 0);
    EXPECT_EQ (fromStuck, 0);
    EXPECT_EQ (countLines ("IN \"Zelko firmware upgrade (2)\" 9F 01 00"), 3);
    EXPECT_EQ (countLines ("IN \"Zelko firmware upgrade (2)\" 9F 02 00"), 1);
}
