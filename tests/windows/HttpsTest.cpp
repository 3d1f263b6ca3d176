// HTTPS through WinINet, as the firmware catalogue and downloads use it: a loopback server whose
// certificate, issued for localhost, nobody trusts is refused with a failure, never read.
#include "support/WineHost.h"
#include "support/ScratchFolder.h"

#include "upgrade/Network.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
    /** The server of https_server.py, stopped when the object goes. */
    struct HttpsServer
    {
        HttpsServer()
        {
            folder = makeScratchFolder ("https");
            const juce::StringArray command { "/usr/bin/python3",
                                              juce::String (LUMO_TEST_SOURCE_DIR) + "/windows/support/https_server.py",
                                              WineHost::unixPath (folder), "served over https" };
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
