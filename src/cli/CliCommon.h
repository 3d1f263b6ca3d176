#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

/** What every lumo command shares: its arguments, its exit codes and how it reports. */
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

    /** The arguments after the command name, consumed option by option. */
    class Args
    {
    public:
        explicit Args (juce::StringArray a) : args (std::move (a)) {}

        /** Removes `--name VALUE` and returns VALUE; empty when absent. A missing value is a usage error. */
        juce::String takeOption (const juce::String& name);
        /** Removes `--name` and returns whether it was there. */
        bool takeFlag (const juce::String& name);
        /** Removes and returns the next argument that is not an option; empty when none is left. */
        juce::String takePositional();
        /** A usage error when anything is left over. */
        void expectEnd() const;

        bool empty() const { return args.isEmpty(); }

    private:
        juce::StringArray args;
    };

    void printLine (const juce::String& text);
    /** Prints the failure text as the last line on stderr and returns Exit::failure. */
    int fail (const juce::String& text);

    /** Parses a decimal integer, or throws a usage error naming the option. */
    int parseInt (const juce::String& text, const juce::String& what);
} // namespace Cli
