#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zelko
{
    /** The catalogue as it arrives from the firmware server, read apart from the network. */
    namespace FirmwareCatalogue
    {
        /** Parses a catalogue body and keeps the entries for `pid`, as fetchAvailableFirmwares
            does with what the server sent: on success, or when no entry matches, `firmwares`
            becomes the catalogue's root holding only those entries; on any other failure it is
            left alone. */
        juce::Result filter (int pid, const juce::MemoryBlock& body, juce::ValueTree& firmwares);
    } // namespace FirmwareCatalogue
} // namespace zelko
