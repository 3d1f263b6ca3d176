#pragma once

#include <juce_core/juce_core.h>

/** Wine's bridges to the Unix host, for test support that starts Unix programs (Python) from a
    Windows test program: Unix and DOS names of the same file. Empty outside Wine. */
namespace WineHost
{
    bool isWine();
    juce::String unixPath (const juce::File& file);
    juce::File dosFile (const juce::String& unixPath);

    /** Starts a Unix program with its arguments (Unix paths where they name files). Wine can start
        one but never wait for it nor end it, so it runs under a watcher that ends it once
        `whileExists` is gone, or after `maxSeconds`. */
    bool startUnixProgram (const juce::StringArray& command, const juce::File& whileExists, int maxSeconds);
} // namespace WineHost
