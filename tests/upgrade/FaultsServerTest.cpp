// A firmware server that closes the connection in the middle of a body.

#include "support/LoopbackHttpServer.h"
#include "upgrade/FirmwareDownload.h"
#include "upgrade/FirmwareServer.h"
#include "upgrade/Product.h"

#include <gtest/gtest.h>

namespace
{
    // The body handed over is the whole one and `bytes` says where it breaks off, so a caller can
    // work out the cut point from the full text.
    LoopbackHttpServer::Route cutAfter (const juce::String& body, int bytes, int pauseMs = 0)
    {
        auto route = LoopbackHttpServer::Route::text (body);
        route.cutAfterBytes = bytes;
        route.cutPauseMs = pauseMs;
        return route;
    }

    // Points the program-wide firmware address at a server of the test's own. A failed ASSERT in
    // SetUp keeps the test body from running against another address, and TearDown puts the
    // address back for whichever test comes next.
    class ServerFaults : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (server.isRunning());
            ASSERT_TRUE (zelko::FirmwareServer::setBaseUrl (server.getBaseUrl()).wasOk());
        }

        void TearDown() override { zelko::FirmwareServer::reset(); }

        LoopbackHttpServer server;
    };
} // namespace

TEST_F (ServerFaults, ACatalogueCutMidBodyLeavesTheTreeAlone)
{
    juce::String catalogue ("<firmwares>");
    for (int i = 0; i < 200; ++i)
        catalogue << "<firmware pid=\"81\" name=\"K-Dorn\" version=\"1." << i << "\" fw=\"k_" << i << ".bin\"/>";
    catalogue << "</firmwares>";

    // The cut falls inside entry 120, just before its version, so 120 whole entries for product 81
    // have gone out under a root that is never closed. None of them may reach the tree. The text
    // is ASCII, so the character index is also the byte count.
    server.serve ("firmware.xml", cutAfter (catalogue, catalogue.indexOf ("version=\"1.120\""), 100));
    juce::ValueTree tree ("firmwares");
    tree.appendChild (juce::ValueTree ("before"), nullptr);

    EXPECT_EQ (zelko::Product::fetchAvailableFirmwares (81, tree).getErrorMessage(), "Error connecting to server");
    EXPECT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "before");
}

TEST_F (ServerFaults, AnImageCutMidBodyIsNotTakenForAnImage)
{
    // 0x11 takes one byte in UTF-8, so 4096 characters make a body of 4096 bytes, of which 1500 go
    // out.
    const auto image = juce::String::repeatedString ("\x11", 4096);
    server.serve ("k.bin", cutAfter (image, 1500, 100));

    const juce::TemporaryFile target (".bin");
    zelko::FirmwareDownload::Limits limits;
    limits.connectionTimeoutMs = 3000;
    limits.deadlineMs = 10000;

    const auto result = zelko::FirmwareDownload::toFile (juce::URL (zelko::FirmwareServer::addressOf ("k.bin")), target.getFile(), limits);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Could not download firmware file");
}

// Both bodies hold an entry for product 81 ahead of the part that breaks parsing, so a partial
// result would show up as a child of the tree. The deep one has about 900,000 bytes (300,000 times
// 3), below the 1,048,576 that a fetch accepts.
TEST_F (ServerFaults, CataloguesThatBreakTheXmlParserAreRefused)
{
    const std::pair<const char*, juce::String> bodies[] = {
        // Under the size limit, yet enough levels to overflow the parser's stack.
        { "deep", "<firmwares><firmware pid=\"81\">" + juce::String::repeatedString ("<n>", 300000) },
        // Sent the parser round a loop for ever (found by fuzzing).
        { "processing instruction, then text", "<firmwares><firmware pid=\"81\"/><?p?>x</firmwares>" },
    };

    for (const auto& [what, body] : bodies)
    {
        server.serveText ("firmware.xml", body);
        juce::ValueTree tree ("firmwares");
        EXPECT_EQ (zelko::Product::fetchAvailableFirmwares (81, tree).getErrorMessage(), "Error connecting to server") << what;
        EXPECT_EQ (tree.getNumChildren(), 0) << what;
    }
}

TEST_F (ServerFaults, BinaryLookingAttributesAreReadAsText)
{
    // ValueTree::fromXml would decode this as binary data of the declared size: a gigabyte
    // allocated for a few bytes from the server (found by fuzzing).
    server.serveText ("firmware.xml", "<firmwares><firmware pid=\"81\" base64:notes=\"999999999.AAAA\" name=\"K-Dorn\"/></firmwares>");

    juce::ValueTree tree ("firmwares");
    ASSERT_TRUE (zelko::Product::fetchAvailableFirmwares (81, tree).wasOk());
    ASSERT_EQ (tree.getNumChildren(), 1);
    // An absent property reads as an empty string, so this also shows that the attribute kept its
    // prefix in its name.
    EXPECT_EQ (tree.getChild (0)["base64:notes"].toString(), "999999999.AAAA");
    EXPECT_EQ (tree.getChild (0)["name"].toString(), "K-Dorn");
}
