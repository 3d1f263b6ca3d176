#pragma once

#include <juce_core/juce_core.h>

namespace zelko::FirmwareDownload
{
    struct Limits
    {
        int connectionTimeoutMs = 10000; // also the longest stall allowed while the body arrives
        int deadlineMs = 120000;
        juce::int64 maxBytes = 63487;    // a larger body is not a firmware image
        int sliceMs = 50;                // the message loop runs this long between looks at the download
    };

    /** Downloads the body of a GET into `target` on a thread of its own, running the message loop
        meanwhile. Fails, leaving whatever arrived in `target`, when no connection is made, the
        status is not 2xx, the transfer breaks off, the body is larger than the limit or the
        deadline passes. */
    juce::Result toFile (const juce::URL& url, const juce::File& target, const Limits& limits = {});
} // namespace zelko::FirmwareDownload
