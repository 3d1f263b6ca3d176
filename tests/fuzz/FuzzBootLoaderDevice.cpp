// A stream of MIDI messages to the emulated boot loader: its decoding, framing and checks.
//
// Each input byte travels as one nibble note, as the host sends packet bytes; 0xFD starts an
// escape: the next byte k gives a length k % 5, and that many of the following bytes go out as
// one raw message (the lead-in, or anything else); a length of 0 sends the byte 0xFD itself. Whatever arrived, the device must only have answered as a
// boot loader does, keep a flash of whole blocks, and understand the next well-formed packet
// after a lead-in once its input buffer has drained.

#include "FuzzSupport.h"

#include "devices/BootLoaderDevice.h"
#include "ports/VirtualBus.h"

#include <LumoBuildConfig.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace
{
    struct Answers : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            received.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        }

        std::vector<std::vector<std::uint8_t>> take()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return std::exchange (received, {});
        }

        std::mutex mutex;
        std::vector<std::vector<std::uint8_t>> received;
    };

    MidiPorts::VirtualBus* bus = nullptr;

    // No work time; the input buffer still drains at its rate, so the answers may come up to
    // this long after the last message (17 places at two per millisecond).
    const BootLoaderDevice::Timing noWork { 0, 0, 0, 0, 0, 0 };
    void letTheBufferDrain()
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        bus->flush();
    }

    juce::MidiMessage nibble (std::uint8_t b) { return juce::MidiMessage (0x9F, b >> 4, b & 0x0F); }

    void sendConnect (MidiPorts::Output& out)
    {
        out.sendMessageNow (juce::MidiMessage (0x8F, 0x7F, 0x7F));
        std::vector<std::uint8_t> p (10, 0x55);
        p.insert (p.end(), { LumoBuild::manufacturerId, 0x03, 0x00, 0x49, 0x7F, 0x00 });
        std::uint8_t sum = 0;
        for (auto b : p)
            sum = (std::uint8_t) (sum + b);
        p.push_back (sum);
        for (auto b : p)
            out.sendMessageNow (nibble (b));
    }

    bool isBootLoaderAnswer (const std::vector<std::uint8_t>& a)
    {
        const bool note = a.size() == 3 && a[0] == 0x9F && (a[1] == 0x7F || a[1] <= 0x02);
        return note && (a[2] == 0x00 || (a[1] == 0x02 && a[2] == 0x7F));
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Fuzz::startJuce();
    bus = new MidiPorts::VirtualBus();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    BootLoaderDevice device (*bus, {}, noWork);
    device.attachPorts();

    Answers answers;
    auto& service = static_cast<MidiPorts::Service&> (*bus); // the lookups by name
    auto in = service.openInput (BootLoaderDevice::portName, &answers);
    auto out = service.openOutput (BootLoaderDevice::portName);
    Fuzz::check (in != nullptr && out != nullptr, "ports open");
    in->start();

    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] != 0xFD)
        {
            out->sendMessageNow (nibble (data[i]));
            continue;
        }
        if (i + 1 >= size)
            break;
        const size_t length = juce::jmin<size_t> (data[i + 1] % 5, size - i - 2);
        if (length == 0)
            out->sendMessageNow (nibble (0xFD));
        else
            out->sendMessageNow (juce::MidiMessage (data + i + 2, (int) length));
        i += 1 + length;
    }

    letTheBufferDrain();
    const auto stats = device.getStats();
    const auto flash = device.getFlash();
    const auto received = answers.take();

    Fuzz::check (flash.size() % 512 == 0 && flash.size() <= 256 * 512, "flash of whole blocks", [&] { return juce::String ((int) flash.size()); });
    Fuzz::check ((int) received.size() <= stats.connects + stats.erases + stats.blocksWritten + stats.resets, "at most one answer per packet");
    for (const auto& a : received)
        Fuzz::check (isBootLoaderAnswer (a), "an answer from the answer table", [&] { return juce::String::toHexString (a.data(), (int) a.size()); });

    // A reset sends the device back to normal operation, so only a device still in its boot
    // loader can be asked to connect again.
    if (stats.resets == 0)
    {
        sendConnect (*out);
        letTheBufferDrain();
        const auto again = answers.take();
        Fuzz::check (device.getStats().connects == stats.connects + 1, "a lead-in and a good packet are understood");
        Fuzz::check (again.size() == 1 && again[0] == std::vector<std::uint8_t> { 0x9F, 0x7F, 0x00 }, "connect answered");
    }

    in.reset();
    out.reset();
    return 0;
}
