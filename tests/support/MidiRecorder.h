#pragma once

#include "devices/VirtualDevices.h"
#include "support/Waits.h"

#include <LumoBuildConfig.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/** What an input port received, byte by byte, for tests that read an emulated device's answers
    off the message thread. */
struct MidiRecorder : juce::MidiInputCallback
{
    using Bytes = std::vector<int>;

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        received.push_back ({ m.getRawData(), m.getRawData() + m.getRawDataSize() });
    }

    bool any()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return ! received.empty();
    }

    /** What arrived, once at least `count` messages have (or a generous deadline has passed). */
    std::vector<Bytes> take (size_t count = 1)
    {
        for (const auto until = juce::Time::getMillisecondCounterHiRes() + 20000; juce::Time::getMillisecondCounterHiRes() < until;)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                if (received.size() >= count)
                    break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        VirtualDevices::bus()->flush();
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (received, {});
    }

    std::mutex mutex;
    std::vector<Bytes> received;
};

/** The boot-loader port's name, written out for the same reason. */
inline constexpr const char* bootPort = "Zelko firmware upgrade";

/** A boot-loader packet as it goes on the wire, checksum included: ten 0x55, the header, the
    command and the rest; written out here so that the tests do not lean on the encoder they check. */
inline std::vector<int> bootLoaderPacket (int command, std::vector<int> rest)
{
    std::vector<int> p (10, 0x55);
    p.insert (p.end(), { LumoBuild::manufacturerId, 0x03, 0x00, 0x49, command });
    p.insert (p.end(), rest.begin(), rest.end());
    int sum = 0;
    for (int b : p)
        sum += b;
    p.push_back (sum & 0xFF);
    return p;
}
