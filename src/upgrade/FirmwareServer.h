#pragma once

#include <juce_core/juce_core.h>

namespace zelko
{
    /** The firmware server's base address, shared by the catalogue and the image downloads.
        It defaults to the build setting; a staging or test server can be put in its place. */
    namespace FirmwareServer
    {
        /** The base address, always ending in "/". */
        juce::String getBaseUrl();

        /** Accepts an https address, or an http one whose host is loopback (127.0.0.0/8, [::1],
            localhost), and adds a missing trailing "/". Anything else fails with a message and
            leaves the address in use unchanged. */
        juce::Result setBaseUrl (const juce::String& url);

        /** The base address followed by a path relative to it, unchanged. */
        juce::String addressOf (const juce::String& relativePath);

        /** Puts the build setting back. */
        void reset();
    } // namespace FirmwareServer
} // namespace zelko
