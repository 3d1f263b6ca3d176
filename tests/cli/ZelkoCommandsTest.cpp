/*
 * Tests the identify and firmware commands of lumo, with a web server on the local machine in
 * place of the real one. Each test serves a catalogue, passes the server's base address to the
 * tool and checks the exit code, the printed rows and, for downloads, the saved files. Request
 * counts show how far a run got before it stopped. Runs through lumo() share nothing, while the
 * download test calls runLumo() on one folder of its own so that it can look at what the runs
 * leave there.
 */
#include "support/LoopbackHttpServer.h"
#include "support/LumoRunner.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

namespace
{
    // Gives each run a new folder and deletes it afterwards, so only the returned result survives.
    // A test that needs a file written by the tool has to call runLumo() with a folder it keeps.
    LumoRun lumo (const juce::StringArray& args)
    {
        const auto folder = makeScratchFolder ("lumo-zelko");
        auto run = runLumo (args, folder);
        folder.deleteRecursively();
        return run;
    }

    // The product 79 entry is there to be filtered out. The last entry has a tab in its name,
    // written as &#9;, which would split a column of the tab-separated list if it were printed as
    // it is.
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

    // An unknown name is an answer, not an error: it prints number 2000 and still exits with 0.
    // Spaces around a name and a port suffix do not hinder the match, but a missing hyphen does.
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
    // Rows keep the catalogue's order, the tab in the second name has become a space, and the
    // relative fw path is joined to the server's base address.
    EXPECT_EQ (run.out, "K-Dorn\t1.02\t" + base + "kdorn/k_dorn_1.02.bin\n"
                        "K-Dorn beta\t1.03\t" + base + "kdorn/k_dorn_1.03.bin\n");
    // One successful list asks for the catalogue twice.
    EXPECT_EQ (server.countRequests ("firmware.xml"), 2);
}

TEST (FirmwareListCommand, FailuresEndStderrWithTheirText)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isRunning());
    // The body is a valid catalogue, so only the 404 status can make the run fail.
    server.serveText ("firmware.xml", catalogue, 404);
    const auto base = server.getBaseUrl();

    // The first two cases fail on the product number and the last on the server's address, all
    // before any request is made. -1 is a proper number and gives exit code 1, while "eighty"
    // below is a usage error with 2.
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
    // The run that met the 404 gave up at once: one request, against two for a list that succeeds.
    EXPECT_EQ (server.countRequests ("firmware.xml"), 1); // only the case that got past the checks

    EXPECT_EQ (lumo ({ "firmware", "list" }).exitCode, 2);
    EXPECT_EQ (lumo ({ "firmware", "list", "--pid", "eighty" }).exitCode, 2);
}

namespace
{
    // Hashes the UTF-8 bytes without the closing zero, so for these plain ASCII texts the result
    // is the checksum of the served file. The digits are lower case.
    juce::String sha256Of (const juce::String& text)
    {
        return juce::SHA256 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString();
    }

    /** Two versions of a K-Dorn image whose order only the natural order gets right, with checksums. */
    struct ImageServer
    {
        ImageServer()
        {
            // Different lengths let a test tell by size which image it received: 700 bytes is 1.10
            // and 600 any of the others. The checksums cover one case each: right, right in upper
            // case, that of another text, malformed and absent.
            const auto small = juce::String::repeatedString ("a", 600), large = juce::String::repeatedString ("b", 700);
            server.serveText ("firmware.xml",
                              "<firmwares><firmware pid=\"81\" name=\"K-Dorn\" version=\"1.10\" fw=\"kdorn/k_dorn_1.10.bin\" sha256=\"" + sha256Of (large) + "\"/>"
                              "<firmware pid=\"81\" name=\"K-Dorn\" version=\"1.9\" fw=\"kdorn/k_dorn_1.9.bin\" sha256=\"" + sha256Of (small).toUpperCase() + "\"/>"
                              "<firmware pid=\"81\" name=\"K-Dorn\" version=\"1.2\" fw=\"kdorn/k_dorn_1.2.bin\" sha256=\"" + sha256Of ("other") + "\"/>"
                              "<firmware pid=\"81\" name=\"K-Dorn\" version=\"1.1\" fw=\"kdorn/k_dorn_1.1.bin\" sha256=\"not a checksum\"/>"
                              "<firmware pid=\"81\" name=\"K-Dorn\" version=\"1.0\" fw=\"kdorn/k_dorn_1.0.bin\"/></firmwares>");
            server.serveText ("kdorn/k_dorn_1.10.bin", large);
            for (auto v : { "1.9", "1.2", "1.1", "1.0" })
                server.serveText ("kdorn/k_dorn_" + juce::String (v) + ".bin", small);
        }

        LoopbackHttpServer server;
    };
} // namespace

TEST (FirmwareListCommand, ShowsTheChecksumColumnWhenThereIsOne)
{
    ImageServer images;
    const auto run = lumo ({ "firmware", "list", "--pid", "81", "--firmware-server", images.server.getBaseUrl() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    juce::StringArray lines;
    lines.addLines (run.out.trimEnd());
    ASSERT_EQ (lines.size(), 5);
    // Rows are in catalogue order, so the first is 1.10 with its checksum as the last column and
    // the fifth is 1.0, which has none.
    EXPECT_TRUE (lines[0].endsWith ("kdorn/k_dorn_1.10.bin\t" + sha256Of (juce::String::repeatedString ("b", 700)))) << lines[0];
    EXPECT_TRUE (lines[4].endsWith ("kdorn/k_dorn_1.0.bin")) << lines[4];
}

TEST (FirmwareDownloadCommand, SavesTheHighestOrTheNamedVersionWhenItsChecksumHolds)
{
    ImageServer images;
    const auto base = images.server.getBaseUrl();
    // One folder serves all the cases, so the listing at the end sees what each of them left.
    const auto dir = makeScratchFolder ("lumo-download");
    ASSERT_TRUE (dir.isDirectory());

    // Without --version the highest version is taken, by number and not as text, where 1.9 would
    // come after 1.10. Without --output the file gets the last part of its catalogue path as its
    // name. A malformed checksum makes the download fail, whereas an absent one is no obstacle.
    const struct
    {
        juce::StringArray args;
        const char* file;  // empty: the download fails
        int size;
    } cases[] = {
        { { "--pid", "81" }, "k_dorn_1.10.bin", 700 },                    // 1.10 is above 1.9
        { { "--pid", "81", "--version", "1.9", "--output", "nine.bin" }, "nine.bin", 600 }, // upper-case checksum
        { { "--pid", "81", "--version", "1.0" }, "k_dorn_1.0.bin", 600 }, // no checksum to check
        { { "--pid", "81", "--version", "1.2" }, "", 0 },                 // another image's checksum
        { { "--pid", "81", "--version", "1.1" }, "", 0 },                 // not a checksum at all
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        juce::StringArray args ("firmware", "download", "--firmware-server", base);
        args.addArray (c.args);
        const auto run = runLumo (args, dir);
        if (juce::String (c.file).isNotEmpty())
        {
            ASSERT_EQ (run.exitCode, 0) << run.err;
            // The printed path is the full one, even when --output gave a bare name, which is
            // taken relative to the run's folder.
            EXPECT_EQ (run.out, dir.getChildFile (c.file).getFullPathName() + "\n");
            EXPECT_EQ (dir.getChildFile (c.file).getSize(), c.size);
        }
        else
        {
            // A checksum that does not hold is reported like any other failed download, with no
            // word about the checksum in the last line.
            EXPECT_EQ (run.exitCode, 1);
            EXPECT_EQ (run.lastErrLine(), "Could not download firmware file");
        }
    }

    // Nothing is left of the failed downloads (beside the runner's own out.txt and err.txt).
    juce::StringArray saved;
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, "*.bin"))
        saved.add (f.getFileName());
    // The order in which a folder search finds files is not fixed, so the names are sorted before
    // they are compared.
    saved.sort (false);
    EXPECT_EQ (saved, juce::StringArray ({ "k_dorn_1.0.bin", "k_dorn_1.10.bin", "nine.bin" }));

    // A version that the catalogue lacks has its own message, which sets it apart from a download
    // that failed. Leaving out --pid is a usage error again.
    const auto missing = runLumo ({ "firmware", "download", "--pid", "81", "--version", "9.9", "--firmware-server", base }, dir);
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_EQ (missing.lastErrLine(), "No firmware version 9.9 for product 81");
    EXPECT_EQ (runLumo ({ "firmware", "download" }, dir).exitCode, 2);
    dir.deleteRecursively();
}
