#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace zelko::FirmwareDownload
{
    struct Limits
    {
        int connectionTimeoutMs = 10000; // also the longest stall allowed while the body arrives
        int deadlineMs = 120000;
        juce::int64 maxBytes = 63487;    // a larger body is not a firmware image
        int sliceMs = 50;                // the message loop runs this long between looks at the download
    };

    /** Downloads the body of a GET into `target` on a thread of its own; the calling thread
        sleeps meanwhile (run it off the message thread in a window). Fails, leaving whatever
        arrived in `target`, when no connection is made, the status is not 2xx, the transfer
        breaks off, the body is larger than the limit, the deadline passes, `shouldStop` says so
        or, when `sha256` is not empty, the body's SHA-256 differs from it (64 hex digits). */
    juce::Result toFile (const juce::URL& url, const juce::File& target, const Limits& limits = {},
                         const juce::String& sha256 = {}, std::function<bool()> shouldStop = {});

    /** Whether `text` is a SHA-256 as the catalogue gives it: 64 hex digits, either case. */
    bool isSha256 (const juce::String& text);

    /** Whether the file's SHA-256 is `sha256` (64 hex digits, either case). */
    bool fileMatchesSha256 (const juce::File& file, const juce::String& sha256);
} // namespace zelko::FirmwareDownload
