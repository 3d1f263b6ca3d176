#pragma once

#include "CliCommon.h"

#include <vector>

/** lumo's commands in one table: what it runs, what it takes, its help and its shell completion
    all come from here. */
namespace Cli
{
    /** What completes a word in a shell. */
    enum class Completion { none, mappingFile, firmwareImage, file, folder, mode, fault };

    struct Option
    {
        const char* name;
        const char* valueName = ""; ///< "NAME", "N"...; empty for a flag
        Completion value = Completion::none;
        bool required = false;
    };

    struct Command
    {
        const char* name;       ///< one word, or two for a sub-command ("firmware list")
        const char* positional; ///< as the help shows it: "", "NAME", "[FILE.lumo]"
        Completion positionalCompletion;
        std::vector<Option> options;
        const char* summary;
        /** Runs with the arguments after the command's first word (a sub-command's name comes
            along, for commands that choose their own sub-command). */
        int (*run) (Args&);
    };

    const std::vector<Command>& commands();

    /** The help text: every command with its arguments, the global options, the exit statuses. */
    juce::String usageText();

    /** The bash completion script, made from the table (the build installs it). */
    juce::String bashCompletion();

    /** The whole tool: global options, then a command. Returns the exit status. */
    int runTool (juce::StringArray args);
} // namespace Cli
