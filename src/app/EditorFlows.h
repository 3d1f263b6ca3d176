#pragma once

#include "SteloPlus.h"

#include "midi/Messages.h"

#include <vector>

/** The editor's file and device flows without their dialogs: the editor window asks, calls one of
    these and shows the result; lumo calls the same ones, so both take and write files alike. */
namespace EditorFlows
{
    /** A SysEx file (*.syx) is imported, anything else loaded as a mapping file. */
    bool isSysexFile (const juce::File& file);

    /** Takes every mapping message of a SysEx file into its mode's map; the last one's mode becomes
        current, the image follows. A file that cannot be read changes nothing. The messages, as
        read, go into `messages` when given. */
    juce::Result importSysex (const juce::File& file, std::vector<MappingMessage>* messages = nullptr);

    /** A SysEx file imported, anything else loaded as a mapping file (its mode becomes current). */
    juce::Result openFile (const juce::File& file, std::vector<MappingMessage>* sysexMessages = nullptr);

    /** The current mode's message, or all seven in sending order, as a SysEx file. */
    juce::Result exportSysex (bool allModes, const juce::File& file);

    /** A name typed without any extension gets `extension`. */
    juce::File withDefaultExtension (const juce::File& file, const juce::String& extension);

    /** Where the file choosers start: the folder used last while it exists, else the system's choice. */
    juce::File startFolder (const SteloPlus* state);

    /** The mode's message differs from the last one sent to the chosen port (never without a port). */
    bool isUnsent (const SteloPlus& state, CtMode mode);

    /** The names of the modes not yet sent to the chosen port, in mode order. */
    juce::StringArray unsentModes (const SteloPlus& state);
} // namespace EditorFlows
