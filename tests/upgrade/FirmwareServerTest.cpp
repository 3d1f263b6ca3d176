/*
 * Checks which base addresses the firmware server setting accepts, how it stores them and what it
 * keeps after a refusal. The setting is static and outlasts a test, and nothing here resets it, so
 * the check of the default needs an address that no earlier test has left changed.
 */
#include "upgrade/FirmwareServer.h"

#include <LumoBuildConfig.h>
#include <gtest/gtest.h>

using namespace zelko;

TEST (FirmwareServer, DefaultsToTheBuildSetting)
{
    EXPECT_EQ (FirmwareServer::getBaseUrl(), LumoBuild::firmwareBaseUrl);
    EXPECT_EQ (FirmwareServer::addressOf ("fw/k.bin"), juce::String (LumoBuild::firmwareBaseUrl) + "fw/k.bin");
}

// A slash is added only where the address lacks one; the rest is stored as given, down to the
// capitals of the scheme. Plain http passes for any 127.x.y.z address, not just 127.0.0.1.
TEST (FirmwareServer, AcceptsHttpsAndLoopbackHttpAddingTheSlash)
{
    const struct
    {
        const char* given;
        const char* stored;
    } cases[] = {
        { "https://staging.example/fw", "https://staging.example/fw/" },
        { "https://staging.example/fw/", "https://staging.example/fw/" },
        { "HTTPS://staging.example:8443/", "HTTPS://staging.example:8443/" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080/" },
        { "http://127.254.3.9/x/", "http://127.254.3.9/x/" },
        { "http://localhost:9/", "http://localhost:9/" },
        { "http://[::1]:9/", "http://[::1]:9/" },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (FirmwareServer::setBaseUrl (c.given).wasOk()) << c.given;
        EXPECT_EQ (FirmwareServer::getBaseUrl(), c.stored);
    }
}

TEST (FirmwareServer, RefusesEverythingElseAndKeepsTheAddressInUse)
{
    ASSERT_TRUE (FirmwareServer::setBaseUrl ("https://kept.example/").wasOk());

    for (const auto* bad : { "http://firmware.example/",
                             "http://128.0.0.1/",
                             "http://127.0.0.1.evil.example/",
                             "http://127.0.0.1@evil.example/",
                             "http://localhost.evil.example/",
                             "http://[::2]/",
                             "http://127.1/",
                             "ftp://127.0.0.1/",
                             "file:///tmp/",
                             "127.0.0.1:80/",
                             "https:///path",
                             "https://a.example/x?y=1",
                             "https://a.example/a b/",
                             "" })
    {
        const auto result = FirmwareServer::setBaseUrl (bad);
        EXPECT_TRUE (result.failed()) << bad;
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Firmware server address refused")) << bad;
        EXPECT_EQ (FirmwareServer::getBaseUrl(), "https://kept.example/") << bad;
    }
}
