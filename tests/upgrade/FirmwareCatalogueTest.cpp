/*
 * Runs the catalogue lookup against an HTTP server on the loopback interface and checks the result
 * text, the caller's tree and the requests that arrived. A lookup first probes the catalogue's
 * address and then fetches the same address again, parses the body and keeps the entries whose pid
 * is the product's. The caller's tree is replaced once a catalogue has been read, even if no entry
 * matches, and keeps its content when the probe, the transfer or the parse fails. The base address
 * is program-wide state, so it is set before each test and reset after it. The tests of stalled
 * bodies and redirects call the network functions directly.
 */
#include "support/LoopbackHttpServer.h"
#include "upgrade/FirmwareServer.h"
#include "upgrade/Network.h"
#include "upgrade/Product.h"

#include <gtest/gtest.h>

using zelko::Product;

namespace
{
    // The text tells which step failed: `unavailable` comes from the probe, `connectionError` from
    // a body that could not be fetched whole or parsed, and `noMatch` from a readable catalogue
    // without an entry for the product.
    const char* unavailable = "The firmware server is currently unavailable.";
    const char* connectionError = "Error connecting to server";
    const char* noMatch = "No firmware matches in the server, please try again manually!";

    // The entry for 79 stands between the two for 81, so a lookup has to skip it and still keep
    // the order. The last two entries have no pid that reads as a number.
    const char* catalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<firmwares>
  <firmware pid="81" name="K-Dorn" version="1.02" fw="kdorn/k_dorn_1.02.bin"/>
  <firmware pid="79" name="TrivoPro" version="2.00" fw="trivo/trivo_pro_2.00.bin"/>
  <firmware pid="81" name="K-Dorn" version="1.03" fw="kdorn/k_dorn_1.03.bin"><notes>carried along</notes></firmware>
  <firmware name="No pid" version="0.1" fw="x.bin"/>
  <firmware pid="abc" name="Bad pid" version="0.2" fw="y.bin"/>
</firmwares>
)";

    // The address has to be set before a lookup and reset afterwards because it outlives the
    // fixture; without the reset, later tests would call a server that is gone.
    class FirmwareCatalogue : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (server.isRunning());
            ASSERT_TRUE (zelko::FirmwareServer::setBaseUrl (server.getBaseUrl()).wasOk());
        }

        void TearDown() override { zelko::FirmwareServer::reset(); }

        /** A tree standing for what the caller held before the call. */
        static juce::ValueTree callersTree()
        {
            juce::ValueTree t ("firmwares");
            // The marker is in none of the served catalogues: finding it after a call means the
            // tree was left alone, and missing it means the content was replaced.
            t.appendChild (juce::ValueTree ("before"), nullptr);
            return t;
        }

        LoopbackHttpServer server;
    };

    // Folds each entry into "name version", so one comparison covers which entries were kept, how
    // many and in what order.
    juce::StringArray versionsOf (const juce::ValueTree& t)
    {
        juce::StringArray v;
        for (const auto& e : t)
            v.add (e["name"].toString() + " " + e["version"].toString());
        return v;
    }
} // namespace

TEST_F (FirmwareCatalogue, KeepsTheProductsEntriesInOrderWithTwoRequests)
{
    server.serveText ("firmware.xml", catalogue);

    auto tree = callersTree();
    const auto result = Product::fetchAvailableFirmwares (81, tree);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (tree.getType().toString(), "firmwares");
    EXPECT_EQ (versionsOf (tree), juce::StringArray ("K-Dorn 1.02", "K-Dorn 1.03"));
    EXPECT_EQ (tree.getChild (0)["fw"].toString(), "kdorn/k_dorn_1.02.bin");
    EXPECT_EQ (tree.getChild (1).getChild (0).getType().toString(), "notes");
    // The first request is the probe, the second the fetch of the body.
    EXPECT_EQ (server.getRequests(), juce::StringArray ("/firmware.xml", "/firmware.xml"));
}

// A missing pid and the text "abc" both convert to the integer 0, so they match a lookup for
// product 0, which is not turned away as unknown the way 2000 and -1 are.
TEST_F (FirmwareCatalogue, EntriesWithoutANumericPidCountAsProductZero)
{
    server.serveText ("firmware.xml", catalogue);

    auto tree = callersTree();
    ASSERT_TRUE (Product::fetchAvailableFirmwares (0, tree).wasOk());
    EXPECT_EQ (versionsOf (tree), juce::StringArray ("No pid 0.1", "Bad pid 0.2"));
}

TEST_F (FirmwareCatalogue, SpecialProductsUseTheSpecialCatalogue)
{
    server.serveText ("firmware-special.xml",
                      R"(<list><e pid="94" name="X" version="1" fw="x.bin"/><e pid="130" name="XS" version="2" fw="xs.bin"/></list>)");

    for (int pid : { 94, 130 })
    {
        auto tree = callersTree();
        ASSERT_TRUE (Product::fetchAvailableFirmwares (pid, tree).wasOk()) << pid;
        ASSERT_EQ (tree.getNumChildren(), 1);
        EXPECT_EQ ((int) tree.getChild (0)["pid"], pid);
        EXPECT_EQ (tree.getType().toString(), "list"); // the root's name is taken as it comes
    }
    // Two products with a probe and a fetch each make four requests.
    EXPECT_EQ (server.countRequests ("firmware-special.xml"), 4);
    EXPECT_EQ (server.countRequests ("firmware.xml"), 0);
}

// The product is checked before the network is used: a catalogue is there to be served, yet the
// request log stays empty.
TEST_F (FirmwareCatalogue, UnknownProductsMakeNoRequest)
{
    server.serveText ("firmware.xml", catalogue);

    for (int pid : { 2000, -1 })
    {
        auto tree = callersTree();
        const auto result = Product::fetchAvailableFirmwares (pid, tree);
        EXPECT_EQ (result.getErrorMessage(), "Cannot fetch firmware details for Unknown product");
        EXPECT_EQ (tree.getChild (0).getType().toString(), "before");
    }
    EXPECT_TRUE (server.getRequests().isEmpty());
}

TEST_F (FirmwareCatalogue, AFailedProbeMeansUnavailableEvenWithAReadableCatalogue)
{
    for (int status : { 404, 500, 301 })
    {
        server.serveText ("firmware.xml", catalogue, status);
        auto tree = callersTree();
        EXPECT_EQ (Product::fetchAvailableFirmwares (81, tree).getErrorMessage(), unavailable) << status;
        EXPECT_EQ (tree.getChild (0).getType().toString(), "before");
    }
    // Three statuses, one request each; a fetch after the failed probe would make it six.
    EXPECT_EQ (server.countRequests ("firmware.xml"), 3); // the probe only
}

TEST_F (FirmwareCatalogue, NothingListeningMeansUnavailable)
{
    const ClosedPort closed;
    ASSERT_GT (closed.getPort(), 0);
    // Replaces the address that SetUp stored; TearDown resets this one just the same.
    ASSERT_TRUE (zelko::FirmwareServer::setBaseUrl ("http://127.0.0.1:" + juce::String (closed.getPort()) + "/").wasOk());

    auto tree = callersTree();
    EXPECT_EQ (Product::fetchAvailableFirmwares (81, tree).getErrorMessage(), unavailable);
}

TEST_F (FirmwareCatalogue, BodiesThatAreNotACatalogueFailWithoutTouchingTheTree)
{
    // The padding puts the cut exactly behind the closing root tag: what arrives is a complete
    // document, and only the 4000 bytes still owed show that the transfer broke. The probe
    // succeeds for all four bodies, so the error is the fetch's and not `unavailable`.
    auto cutAfterTheXml = LoopbackHttpServer::Route::text (juce::String (catalogue) + juce::String::repeatedString (" ", 4000));
    cutAfterTheXml.cutAfterBytes = (int) strlen (catalogue);

    const std::pair<const char*, LoopbackHttpServer::Route> bodies[] = {
        { "malformed", LoopbackHttpServer::Route::text ("<firmwares><firmware pid=\"81\"></firmwares>") },
        { "not xml", LoopbackHttpServer::Route::text ("{\"pid\": 81}") },
        { "empty", LoopbackHttpServer::Route::text ("") },
        { "complete xml, broken transfer", cutAfterTheXml },
    };

    for (const auto& [what, route] : bodies)
    {
        server.serve ("firmware.xml", route);
        auto tree = callersTree();
        EXPECT_EQ (Product::fetchAvailableFirmwares (81, tree).getErrorMessage(), connectionError) << what;
        EXPECT_EQ (tree.getChild (0).getType().toString(), "before") << what;
    }
}

TEST_F (FirmwareCatalogue, AnyRootIsAcceptedAndNoEntryMeansNoMatch)
{
    for (const auto* body : { "<anything/>", "<catalogue><e pid=\"79\" name=\"TrivoPro\"/></catalogue>" })
    {
        server.serveText ("firmware.xml", body);
        auto tree = callersTree();
        EXPECT_EQ (Product::fetchAvailableFirmwares (81, tree).getErrorMessage(), noMatch) << body;
        EXPECT_TRUE (tree.isValid());
        // The marker is gone too: a catalogue that was read replaces the tree's content before the
        // lack of a match is reported.
        EXPECT_EQ (tree.getNumChildren(), 0) << body;
    }
}

// A default-constructed ValueTree has no node behind it that could hold children, so the call
// fails although the catalogue is good and has entries for product 81.
TEST_F (FirmwareCatalogue, AnInvalidTreeFromTheCallerCannotTakeTheResponse)
{
    server.serveText ("firmware.xml", catalogue);
    juce::ValueTree invalid;
    EXPECT_EQ (Product::fetchAvailableFirmwares (81, invalid).getErrorMessage(), "Could not read server response");
}

TEST_F (FirmwareCatalogue, TheBodyIsReadUpToOneMebibyte)
{
    const auto entry = juce::String (R"(<f pid="81" name="K-Dorn" version="1" fw="k.bin"/>)");
    const auto head = "<firmwares>" + entry + "<!--";
    const auto tail = juce::String ("--></firmwares>");
    const int limit = 1024 * 1024;

    // The filler makes head, filler and tail exactly 1,048,576 bytes together, all of them ASCII.
    // It sits in an XML comment, so it adds no entry.
    server.serveText ("firmware.xml", head + juce::String::repeatedString ("x", limit - head.length() - tail.length()) + tail);
    auto tree = callersTree();
    EXPECT_TRUE (Product::fetchAvailableFirmwares (81, tree).wasOk());

    // One byte more than the limit, otherwise the same valid document, so only the size can make
    // it fail.
    server.serveText ("firmware.xml", head + juce::String::repeatedString ("x", limit + 1 - head.length() - tail.length()) + tail);
    // The successful call above replaced the marker, so the check for an untouched tree needs a
    // fresh one.
    tree = callersTree();
    EXPECT_EQ (Product::fetchAvailableFirmwares (81, tree).getErrorMessage(), connectionError);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "before");
}

TEST_F (FirmwareCatalogue, AServerTooSlowForTheProbeIsUnavailable)
{
    // The server answers far past the probe's 3.5 s: a probe that waited for it would get the
    // catalogue, so the outcome alone says it gave up first; the bound is only for a time-out
    // grown many times over.
    LoopbackHttpServer::Route slow;
    slow.body = catalogue;
    slow.delayMs = 60000;
    server.serve ("firmware.xml", slow);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto tree = callersTree();
    EXPECT_EQ (Product::fetchAvailableFirmwares (81, tree).getErrorMessage(), unavailable);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 30000.0);
}

// After 20 bytes the server pauses for 10 s. The bound of 5 s lies between the 1 s limit and that
// pause, so a fetch that sat the pause out would fail here. The 20 bytes already sent must not be
// left in `body`.
TEST_F (FirmwareCatalogue, AStalledBodyEndsWithinTheFetchTimeOut)
{
    LoopbackHttpServer::Route stalled;
    stalled.body = catalogue;
    stalled.cutAfterBytes = 20;
    stalled.cutPauseMs = 10000;
    server.serve ("firmware.xml", stalled);

    zelko::Network::FetchLimits limits;
    limits.connectionTimeoutMs = 1000;

    juce::MemoryBlock body;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (zelko::Network::fetch (juce::URL (server.getBaseUrl() + "firmware.xml"), body, limits).failed());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    EXPECT_TRUE (body.isEmpty());
}

TEST_F (FirmwareCatalogue, RedirectsAreFollowedUpToFive)
{
    server.serveText ("firmware.xml", catalogue);
    for (int i = 1; i <= 6; ++i)
    {
        LoopbackHttpServer::Route hop;
        hop.status = 302;
        // Each hop points to the one below and hop1 to the catalogue, so hopN needs N redirects:
        // hop5 arrives with its fifth, hop6 would need a sixth.
        hop.headers.set ("Location", i == 1 ? juce::String ("/firmware.xml") : "/hop" + juce::String (i - 1));
        server.serve ("hop" + juce::String (i), hop);
    }

    EXPECT_TRUE (zelko::Network::canConnectToWebsite (juce::URL (server.getBaseUrl() + "hop5")));
    EXPECT_FALSE (zelko::Network::canConnectToWebsite (juce::URL (server.getBaseUrl() + "hop6")));
}
