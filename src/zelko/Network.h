#pragma once

#include <juce_core/juce_core.h>

namespace zelko
{
    /** Plain GET requests to the firmware server, each bounded in time and size. */
    namespace Network
    {
        constexpr int probeTimeoutMs = 3500;
        constexpr int maxRedirects = 5;

        /** True when a GET to the address opens within the probe's time-out and answers with a
            2xx status. The body is not read. */
        bool canConnectToWebsite (const juce::URL& url);

        struct FetchLimits
        {
            int connectionTimeoutMs = 10000; // also the longest stall allowed while the body arrives
            int totalTimeoutMs = 30000;
            size_t maxBytes = 1024 * 1024;
        };

        /** Reads the whole body of a GET. Fails when no connection is made, the status is not 2xx,
            the transfer breaks off, the body is larger than the limit or the deadline passes. */
        juce::Result fetch (const juce::URL& url, juce::MemoryBlock& body, const FetchLimits& limits = {});
    } // namespace Network
} // namespace zelko
