#pragma once

#include "options/GlobalOptions.h"

/** The editor's command line: the options it shares with lumo, and a mapping file. */
struct AppOptions : GlobalOptions
{
    juce::File fileToOpen; ///< a mapping file to load at start, or to hand to the running editor
    juce::String language; ///< --language: a language for this run, over the one in the settings

    /** Relative paths are taken from `cwd`, by default the current folder. Fails with a message for the user. */
    static juce::Result parse (const juce::StringArray& args, AppOptions& out,
                               const juce::File& cwd = juce::File::getCurrentWorkingDirectory());

    /** Every option the editor takes: those it shares with lumo, and its own --language. */
    static std::vector<Option> options();

    static juce::String usage();
};
