/*
 * Puts a fresh virtual bus in place and stores a copy of each message its one receiver gets, so a
 * test can compare the raw bytes.
 */
#pragma once

#include "ports/VirtualBus.h"

#include <vector>

/** A bus with one receiving device that records what reaches it. */
struct RecordingDevice
{
    explicit RecordingDevice (const juce::String& name)
    {
        auto owned = std::make_unique<MidiPorts::VirtualBus>();
        bus = owned.get();
        bus->attach (name, [this] (const juce::MidiMessage& m)
                     {
                         const juce::ScopedLock sl (lock);
                         received.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
                     });
        MidiPorts::install (std::move (owned));
    }

    std::vector<std::vector<juce::uint8>> messages()
    {
        /* Flushed before locking, because the receiver needs the same lock to store a message. */
        bus->flush();
        const juce::ScopedLock sl (lock);
        return received;
    }

    MidiPorts::VirtualBus* bus;
    juce::CriticalSection lock;
    std::vector<std::vector<juce::uint8>> received;
};
