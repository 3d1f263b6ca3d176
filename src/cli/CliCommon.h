#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

/** What every lumo command shares: its exit codes and how it reports. */
namespace Cli
{
    enum Exit
    {
        ok = 0,
        failure = 1, // the program's own failure text is the last line on stderr
        usage = 2
    };

    /** Thrown for a usage error; main prints the text and the usage line, and exits with 2. */
    struct UsageError : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    void printLine (const juce::String& text);
    /** Prints the failure text as the last line on stderr and returns Exit::failure. */
    int fail (const juce::String& text);
} // namespace Cli
