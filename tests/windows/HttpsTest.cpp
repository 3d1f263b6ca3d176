// HTTPS through WinINet, as the firmware catalogue and downloads use it, against a loopback
// server: with a certificate from an authority in the Root store the body arrives; with one
// that nobody trusts the fetch fails, and nothing of the body is read.
// The trusted half needs trusted_root.sh (the test's CMake runs this program under it).
#include "support/WineHost.h"
#include "support/ScratchFolder.h"

#include "upgrade/Network.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
    const juce::String servedBody { "served over https" };

    /** The server of https_server.py, stopped when the object goes; its certificate from
        `certificateFolder` (a Unix path), or one it makes. */
    struct HttpsServer
    {
        explicit HttpsServer (const juce::String& certificateFolder = {})
        {
            folder = makeScratchFolder ("https");
            juce::StringArray command { "/usr/bin/python3",
                                        juce::String (LUMO_TEST_SOURCE_DIR) + "/windows/support/https_server.py",
                                        WineHost::unixPath (folder), servedBody };
            if (certificateFolder.isNotEmpty())
                command.add (certificateFolder);
            if (! WineHost::startUnixProgram (command, folder, 300))
                return;
            const auto deadline = juce::Time::getMillisecondCounter() + 30000;
            while (! folder.getChildFile ("port").existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (20);
            port = folder.getChildFile ("port").loadFileAsString().getIntValue();
        }

        ~HttpsServer() { folder.deleteRecursively(); }

        juce::URL url() const { return juce::URL ("https://localhost:" + juce::String (port) + "/firmware.xml"); }

        juce::File folder;
        int port = 0;
    };
} // namespace

TEST (Https, ALoopbackServerWithACertificateNobodyTrustsFailsCleanly)
{
    ASSERT_TRUE (WineHost::isWine()) << "these tests stage the server on Wine's Unix host";
    HttpsServer server;
    ASSERT_GT (server.port, 0) << "the HTTPS server did not start";

    juce::MemoryBlock body;
    const auto fetched = zelko::Network::fetch (server.url(), body);
    EXPECT_TRUE (fetched.failed()) << "a certificate nobody trusts was accepted";
    EXPECT_TRUE (fetched.getErrorMessage().isNotEmpty());
    EXPECT_EQ (body.getSize(), 0u);
    EXPECT_FALSE (zelko::Network::canConnectToWebsite (server.url()));
}

TEST (Https, ALoopbackServerWithATrustedCertificateIsRead)
{
    ASSERT_TRUE (WineHost::isWine()) << "these tests stage the server on Wine's Unix host";
    const auto authority = juce::SystemStats::getEnvironmentVariable ("LUMO_TEST_TRUSTED_ROOT", {});
    if (authority.isEmpty())
        GTEST_SKIP() << "no authority of the test's own among the trusted roots (trusted_root.sh needs root)";
    HttpsServer server (authority);
    ASSERT_GT (server.port, 0) << "the HTTPS server did not start";

    EXPECT_TRUE (zelko::Network::canConnectToWebsite (server.url()));
    juce::MemoryBlock body;
    const auto fetched = zelko::Network::fetch (server.url(), body);
    ASSERT_TRUE (fetched.wasOk()) << fetched.getErrorMessage();
    EXPECT_EQ (body.toString(), servedBody);
}
