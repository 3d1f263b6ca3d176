// HTTPS through WinINet, as the firmware catalogue and downloads use it: a loopback server whose
// certificate is issued for localhost is refused until that certificate is in the user's Root
// store, and reached once it is.
#include "support/WineHost.h"
#include "support/ScratchFolder.h"

#include "zelko/Network.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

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

        juce::MemoryBlock certificate() const
        {
            const auto pem = folder.getChildFile ("cert.pem").loadFileAsString();
            DWORD size = 0;
            if (! CryptStringToBinaryA (pem.toRawUTF8(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
                return {};
            juce::MemoryBlock der (size);
            CryptStringToBinaryA (pem.toRawUTF8(), 0, CRYPT_STRING_BASE64HEADER, (BYTE*) der.getData(), &size, nullptr, nullptr);
            return der;
        }

        juce::File folder;
        int port = 0;
    };

    /** The certificate in the current user's Root store while the object lives. */
    struct TrustedRoot
    {
        explicit TrustedRoot (const juce::MemoryBlock& der)
        {
            store = CertOpenStore (CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
            if (store != nullptr)
                CertAddEncodedCertificateToStore (store, X509_ASN_ENCODING, (const BYTE*) der.getData(), (DWORD) der.getSize(),
                                                  CERT_STORE_ADD_REPLACE_EXISTING, &added);
        }

        ~TrustedRoot()
        {
            if (added != nullptr)
                CertDeleteCertificateFromStore (added); // frees it too
            if (store != nullptr)
                CertCloseStore (store, 0);
        }

        HCERTSTORE store = nullptr;
        PCCERT_CONTEXT added = nullptr;
    };
} // namespace

TEST (Https, ALoopbackServerIsReachedOnlyWithItsCertificateTrusted)
{
    ASSERT_TRUE (WineHost::isWine()) << "these tests stage the server on Wine's Unix host";
    HttpsServer server;
    ASSERT_GT (server.port, 0) << "the HTTPS server did not start";

    juce::MemoryBlock body;
    const auto untrusted = zelko::Network::fetch (server.url(), body);
    EXPECT_TRUE (untrusted.failed()) << "a certificate nobody trusts was accepted";
    EXPECT_EQ (body.getSize(), 0u);
    EXPECT_FALSE (zelko::Network::canConnectToWebsite (server.url()));

    const auto der = server.certificate();
    ASSERT_GT (der.getSize(), 0u);
    {
        const TrustedRoot trusted (der);
        ASSERT_NE (trusted.added, nullptr) << "could not add the certificate to the Root store";

        body.reset();
        const auto fetched = zelko::Network::fetch (server.url(), body);
        ASSERT_TRUE (fetched.wasOk()) << fetched.getErrorMessage();
        EXPECT_EQ (body.toString(), "served over https");
        EXPECT_TRUE (zelko::Network::canConnectToWebsite (server.url()));
    }
}
