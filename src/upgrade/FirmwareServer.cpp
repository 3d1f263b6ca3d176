/*
 * Holds the one base address that firmware addresses are built from. A new address replaces it
 * only after passing every check in setBaseUrl(), and later calls to addressOf() then use it.
 */
#include "FirmwareServer.h"

#include <LumoBuildConfig.h>

namespace zelko::FirmwareServer
{
    namespace
    {
        // A local static is built on first use, so the address is also available to code that runs
        // during static initialisation.
        juce::String& baseUrl()
        {
            static juce::String url (LumoBuild::firmwareBaseUrl);
            return url;
        }

        bool isLoopbackIPv4 (const juce::String& host)
        {
            juce::StringArray parts;
            parts.addTokens (host, ".", {});

            if (parts.size() != 4)
                return false;

            // Only the full four-part decimal form passes, so "127.1" is refused. Checking digits
            // and length first matters because getIntValue() ignores whatever follows the leading
            // digits.
            for (const auto& p : parts)
                if (p.isEmpty() || p.length() > 3 || ! p.containsOnly ("0123456789") || p.getIntValue() > 255)
                    return false;

            return parts[0].getIntValue() == 127;
        }

        bool isLoopbackHost (const juce::String& host)
        {
            return host == "localhost" || host == "[::1]" || isLoopbackIPv4 (host);
        }

        /** The host part of scheme://[userinfo@]host[:port][/path], lower-cased. */
        juce::String hostOf (const juce::String& afterScheme)
        {
            auto authority = afterScheme.upToFirstOccurrenceOf ("/", false, false);

            // The host is what follows the last "@", so user info cannot pass for a loopback host.
            if (authority.containsChar ('@'))
                authority = authority.fromLastOccurrenceOf ("@", false, false);

            // Bracketed IPv6 hosts come first, since their colons would be taken for the start of
            // a port. "[::1]:8080/x" gives "[::1]", with the brackets isLoopbackHost() expects.
            if (authority.startsWithChar ('['))
                return authority.upToFirstOccurrenceOf ("]", true, false).toLowerCase();

            return authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
        }

        juce::Result refuse (const juce::String& url, const juce::String& why)
        {
            return juce::Result::fail ("Firmware server address refused: " + url + " (" + why + ")");
        }
    } // namespace

    juce::String getBaseUrl()
    {
        return baseUrl();
    }

    juce::Result setBaseUrl (const juce::String& url)
    {
        for (auto c : url)
            if (c <= ' ' || c == 0x7f)
                return refuse (url, "it contains blanks or control characters");

        // Paths are appended to the end of the address, so after a "?" or "#" they would no longer
        // be part of the path.
        if (url.containsAnyOf ("?#"))
            return refuse (url, "it must not carry a query or a fragment");

        const auto scheme = url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
        const auto rest = url.fromFirstOccurrenceOf ("://", false, false);
        const auto host = hostOf (rest);

        if (! url.contains ("://") || host.isEmpty())
            return refuse (url, "it is not an http or https address with a host");

        if (scheme != "https" && ! (scheme == "http" && isLoopbackHost (host)))
            return refuse (url, "only https is accepted, and http only to 127.0.0.0/8, [::1] or localhost");

        baseUrl() = url.endsWithChar ('/') ? url : url + "/";
        return juce::Result::ok();
    }

    juce::String addressOf (const juce::String& relativePath)
    {
        return baseUrl() + relativePath;
    }

    void reset()
    {
        // The build setting is taken as it is, without the checks or the added "/" of
        // setBaseUrl(), so it must end in "/" itself.
        baseUrl() = LumoBuild::firmwareBaseUrl;
    }
} // namespace zelko::FirmwareServer
