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
    bool showHelp = false, showVersion = false;

    /** Relative paths are taken from the current folder. Fails with a message for the user. */
    static juce::Result parse (const juce::StringArray& args, AppOptions& out);

    static const char* usage();
};
