#pragma once

#include <juce_core/juce_core.h>

/** The names a one-port USB MIDI device gets from the Linux class driver, which the emulated
    units copy so programs see what a real unit shows. */
namespace MidiPorts::UsbNames
{
    /** The sequencer client: the device's product string. */
    juce::String client (const juce::String& product);
    /** Its one port: "<client> MIDI 1" (the name JUCE lists). */
    juce::String port (const juce::String& client);
    /** The port as WinMM under Wine names it: "<client> - <port>". */
    juce::String winmm (const juce::String& client, const juce::String& port);
    /** A name as the sequencer keeps it: at most 63 bytes, cut at a character's boundary. */
    juce::String fitted (const juce::String& name);
} // namespace MidiPorts::UsbNames
