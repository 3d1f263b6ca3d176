#include "support/LoopbackHttpServer.h"
#include "support/LumoRunner.h"

#include <gtest/gtest.h>

namespace
{
    LumoRun lumo (const juce::StringArray& args)
    {
        const juce::TemporaryFile folder;
        folder.getFile().createDirectory();
        auto run = runLumo (args, folder.getFile());
        folder.getFile().deleteRecursively();
        return run;
    }

    const char* catalogue = R"(<firmwares>
  <firmware pid="81" name="K-Dorn" version="1.02" fw="kdorn/k_dorn_1.02.bin"/>
  <firmware pid="79" name="TrivoPro" version="2.00" fw="trivo/trivo_pro_2.00.bin"/>
  <firmware pid="81" name="K-Dorn&#9;beta" version="1.03" fw="kdorn/k_dorn_1.03.bin"/>
</firmwares>)";
} // namespace

TEST (IdentifyCommand, PrintsNumberAndName)
{
    const struct
    {
        const char* name;
        const char* line;
    } cases[] = {
        { "  K-Dorn MIDI 1 ", "81\tK-Dorn\n" },
        { "Kevlo 3S VST", "133\tKevlo 3S (Drivon III)\n" },
        { "KDorn", "2000\tUnknown\n" },
        { "", "2000\tUnknown\n" },
    };

    for (const auto& c : cases)
    {
        const auto run = lumo ({ "identify", c.name });
        EXPECT_EQ (run.exitCode, 0) << c.name;
        EXPECT_EQ (run.out, c.line) << c.name;
    }

    EXPECT_EQ (lumo ({ "identify" }).exitCode, 2);
    EXPECT_EQ (lumo ({ "identify", "K-Dorn", "extra" }).exitCode, 2);
}

TEST (FirmwareListCommand, PrintsTheProductsEntriesWithTheirAddresses)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isRunning());
    server.serveText ("firmware.xml", catalogue);

    const auto run = lumo ({ "firmware", "list", "--pid", "81", "--firmware-server", server.getBaseUrl() });

    EXPECT_EQ (run.exitCode, 0) << run.err;
    const auto base = server.getBaseUrl();
    EXPECT_EQ (run.out, "K-Dorn\t1.02\t" + base + "kdorn/k_dorn_1.02.bin\n"
                        "K-Dorn beta\t1.03\t" + base + "kdorn/k_dorn_1.03.bin\n");
    EXPECT_EQ (server.countRequests ("firmware.xml"), 2);
}

TEST (FirmwareListCommand, FailuresEndStderrWithTheirText)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isRunning());
    server.serveText ("firmware.xml", catalogue, 404);
    const auto base = server.getBaseUrl();

    const struct
    {
        juce::StringArray args;
        const char* text;
    } cases[] = {
        { { "--pid", "2000", "--firmware-server", base }, "Cannot fetch firmware details for Unknown product" },
        { { "--pid", "-1", "--firmware-server", base }, "Cannot fetch firmware details for Unknown product" },
        { { "--pid", "81", "--firmware-server", base }, "The firmware server is currently unavailable." },
        { { "--pid", "81", "--firmware-server", "http://firmware.example/" }, "Firmware server address refused" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray args ("firmware", "list");
        args.addArray (c.args);
        const auto run = lumo (args);
        EXPECT_EQ (run.exitCode, 1) << args.joinIntoString (" ");
        EXPECT_TRUE (run.lastErrLine().startsWith (c.text)) << run.err;
        EXPECT_TRUE (run.out.isEmpty());
    }
    EXPECT_EQ (server.countRequests ("firmware.xml"), 1); // only the case that got past the checks

    EXPECT_EQ (lumo ({ "firmware", "list" }).exitCode, 2);
    EXPECT_EQ (lumo ({ "firmware", "list", "--pid", "eighty" }).exitCode, 2);
}
