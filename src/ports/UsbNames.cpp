/*
 * Adds fixed text to a product name and cuts client and port names to length, so a long one can
 * push out part of " MIDI 1".
 */
#include "UsbNames.h"

namespace MidiPorts::UsbNames
{
    juce::String fitted (const juce::String& name)
    {
        constexpr size_t limit = 63; // the sequencer's 64 bytes, the terminator included
        auto t = name;
        // 62 bytes and a two-byte character make 64; one drop leaves 62.
        while (t.getNumBytesAsUTF8() > limit)
            t = t.dropLastCharacters (1);
        return t;
    }

    juce::String client (const juce::String& product) { return fitted (product); }
    juce::String port (const juce::String& client) { return fitted (client + " MIDI 1"); }
    juce::String winmm (const juce::String& client, const juce::String& port) { return client + " - " + port; }
} // namespace MidiPorts::UsbNames
