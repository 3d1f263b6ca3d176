#pragma once

#include "OptionTable.h"

#include <vector>

namespace VirtualDevices { struct Setup; }

/** The options that the editor and lumo share, parsed, checked and put into effect in one place,
    so that both programs take the same spellings and refuse the same mistakes with the same words.
    The table (`table()`) also gives the help lines and the completion of each option. */
struct GlobalOptions
{
    using Option = Options::Option;

    /** Every global option; each program takes those it names (`editorOptions()`, `lumoOptions()`). */
    static const std::vector<Option>& table();
    static std::vector<Option> editorOptions();
    static std::vector<Option> lumoOptions();

    /** The names the emulated boot loader's --virtual-fault takes (":N" and ":MS" are numbers). */
    static juce::StringArray faultNames();

    bool virtualDevices = false;
    juce::String virtualFault;
    int virtualKdorns = 1, virtualStuck = 0;
    juce::StringArray virtualPresses; // "[U:]B@S", checked when taken
    juce::StringArray virtualSequences, virtualFloods, virtualUnplugs; // as --help gives them, checked when taken
    juce::File midiTrace;
    juce::File settingsDir;
    juce::String firmwareServer;
    juce::String scale; ///< as given; the editor checks it, and falls back on a bad one
    bool showHelp = false, showVersion = false;

    enum class Taken { no, yes };

    /** If args[i] is one of `accepted`, takes it (and its value, moving i past it). Relative
        paths are taken from `cwd`. Fails with a message for the user on a missing value. */
    juce::Result take (const std::vector<Option>& accepted, const juce::StringArray& args, int& i,
                       const juce::File& cwd, Taken& taken);

    /** What can be told without touching anything: combinations, a file where a folder must be. */
    juce::Result check() const;

    /** Puts the options into effect: the emulated devices, the trace file, the firmware server,
        the settings folder. A failure is a usage error (exit status 2) with its message. */
    juce::Result apply() const;

    /** What the emulation options ask for; only meaningful once check() has passed. */
    VirtualDevices::Setup virtualSetup() const;

    /** Undoes apply() at the end of a run. */
    static void release();

    /** Help lines for `options`, the names padded to one column. */
    static juce::String helpLines (const std::vector<Option>& options) { return Options::helpLines (options); }
};
