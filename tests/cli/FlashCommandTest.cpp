#include "support/LumoRunner.h"

#include <LumoBuildConfig.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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
            return runLumo (global, dir);
        }

        juce::String image (int size)
        {
            juce::MemoryBlock bytes ((size_t) size);
            for (int i = 0; i < size; ++i)
                bytes[(size_t) i] = (char) (i * 7);
            const auto name = "image-" + juce::String (size) + ".bin";
            dir.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
            return name;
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

TEST_F (FlashCommand, RestartsTheKDornAndWritesTheImage)
{
    const auto run = lumo ({ "firmware", "flash", image (2000), "--port", "K-Dorn" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("Your firmware has been upgraded!"));
    EXPECT_TRUE (run.out.contains ("Installing..."));
    EXPECT_TRUE (run.out.contains ("100%  2000/2000 bytes"));

    // The 8-byte request with its lead-in goes to the K-Dorn; the exchange to its boot loader.
    const auto lines = trace();
    ASSERT_GE (lines.size(), 3);
    EXPECT_TRUE (lines[0].endsWith ("OUT \"K-Dorn\" F0 " + hexId() + " 03 00 55 55 7F F7")) << lines[0];
    EXPECT_TRUE (lines[1].endsWith ("OUT \"K-Dorn\" 8F 7F 7F")) << lines[1];
    EXPECT_TRUE (lines[2].endsWith ("OUT \"Zelko firmware upgrade\" 8F 7F 7F")) << lines[2];
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("IN \"Zelko firmware upgrade\" 9F 02 00")) << lines[lines.size() - 1];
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

TEST_F (FlashCommand, BootLoaderFailureIsTheLastLine)
{
    const auto run = lumo ({ "firmware", "flash", image (1024), "--port", "K-Dorn" }, "restart-needed");
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.lastErrLine(), "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect");
}

TEST_F (FlashCommand, UsageErrors)
{
    EXPECT_EQ (lumo ({ "firmware", "flash", image (1024) }).exitCode, 2);
    EXPECT_EQ (lumo ({ "firmware", "flash", "--port", "K-Dorn" }).exitCode, 2);
    EXPECT_EQ (lumo ({ "firmware", "flash", image (1024), "--port", "K-Dorn", "--pid", "x" }).exitCode, 2);
}
