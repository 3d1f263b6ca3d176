#pragma once

#include "midi/Messages.h"

#include <juce_core/juce_core.h>

#include <vector>

/** SysEx files (*.syx): mapping messages as sent, F0 to F7, one after another, nothing between. */
namespace SysexFile
{
    /** Splits bytes into mapping messages and checks each as the device would. The whole file is
        refused, with the reason, when anything in it is not a valid mapping message or it holds
        none. */
    juce::Result parse (const void* data, size_t size, std::vector<MappingMessage>& messages);

    /** Reads and parses a regular file of at most 1 MiB; fails with "Could not load SysEx file: <reason>". */
    juce::Result read (const juce::File& file, std::vector<MappingMessage>& messages);

    /** Writes the messages; the target is replaced only once the new file is complete. */
    juce::Result write (const std::vector<MappingMessage>& messages, const juce::File& file);
} // namespace SysexFile
