#pragma once

#include <juce_core/juce_core.h>

/** The editor's command-line options. */
struct AppOptions
{
    bool virtualDevices = false;
    juce::String virtualFault;
    juce::File midiTrace;
    juce::File settingsDir;
    juce::String firmwareServer;
    juce::File fileToOpen; ///< a mapping file to load at start, or to hand to the running editor
    bool showHelp = false, showVersion = false;

    /** Relative paths are taken from `cwd`, by default the current folder. Fails with a message for the user. */
    static juce::Result parse (const juce::StringArray& args, AppOptions& out,
                               const juce::File& cwd = juce::File::getCurrentWorkingDirectory());

    static const char* usage();
};
