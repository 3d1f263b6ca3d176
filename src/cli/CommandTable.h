#pragma once

#include "CliCommon.h"

#include "options/OptionTable.h"

#include <vector>

/** lumo's commands in one table: what each runs, what it takes, how its arguments are read and
    checked, its help and its shell completion all come from here. */
namespace Cli
{
    using Options::Option;

    /** The one argument a command may take that is not an option. */
    struct Positional
    {
        const char* shown = "";       ///< as the help shows it: "NAME", "[FILE.lumo]"; empty for none
        const char* needed = nullptr; ///< what its absence is named in the usage error; null when it may be left out
        Options::Type type = Options::Type::text; ///< an empty file is none; an empty text is still given
        const char* patterns = "";    ///< the files that complete it; empty for nothing
    };

    struct Command
    {
        const char* name; ///< one word, or two for a sub-command ("firmware list")
        Positional positional;
        std::vector<Option> options;
        const char* summary;
        /** Runs once the table has read and checked the arguments after the command's words. */
        int (*run) (const Options::Values&);
    };

    const std::vector<Command>& commands();

    /** Reads the arguments after the command's words as the command's entry says; a usage error
        throws with its message. */
    Options::Values readArguments (const Command& command, const juce::StringArray& args,
                                   const juce::File& cwd = juce::File::getCurrentWorkingDirectory());

    /** The help text: every command with its arguments, the global options, the exit statuses. */
    juce::String usageText();

    /** The bash completion script, made from the table (the build installs it). */
    juce::String bashCompletion();

    /** The whole tool: global options, then a command. Returns the exit status. */
    int runTool (juce::StringArray args);
} // namespace Cli
