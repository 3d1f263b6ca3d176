// A sequence of MIDI messages as the boot loader's answers, fed to the upgrade's answer handler
// while it runs a whole exchange with a one-block image.
//
// A stand-in port hands the next scripted answers to the handler's input callback each time the
// host sends a message, so answers land in every phase, early or late. How the exchange ends is
// then compared with what the answers say, read from the protocol's answer table: an answer
// counts when it is the one the phase awaits and arrives once the last message of the phase's
// packet has gone out (the stand-in sees every message, so it knows which is the last), and
// the exchange ends exactly where the first missing answer says.

#include "FuzzSupport.h"
#include "../support/ScratchFolder.h"

#include "ports/MidiPorts.h"
#include "upgrade/BootLoaderHandler.h"
#include "upgrade/BootLoaderMessages.h"
#include "upgrade/Product.h"


namespace
{
    using Handler = zelko::BootLoaderHandler;
    constexpr const char* port = zelko::bootLoaderPortName;

    enum Phase { connecting, erasing, installing, resetting, phaseCount };

    /** The input, read as libFuzzer's FuzzedDataProvider reads it (small numbers from the end,
        bytes from the front), without needing clang's header in the normal build. */
    struct Input
    {
        const std::uint8_t* data;
        size_t size;

        size_t remaining() const { return size; }

        /** lo + (one byte from the end) % (hi - lo + 1), or lo when nothing is left; hi - lo < 256. */
        int number (int lo, int hi)
        {
            if (size == 0)
                return lo;
            return lo + data[--size] % (hi - lo + 1);
        }

        std::vector<std::uint8_t> bytes (size_t n)
        {
            n = std::min (n, size);
            std::vector<std::uint8_t> b (data, data + n);
            data += n;
            size -= n;
            return b;
        }
    };

    /** What the answers delivered so far mean, by the answer table. */
    struct Model
    {
        Phase phase = connecting;
        int sentInPhase = 0;           // messages sent since the phase's status
        bool answered[phaseCount] {};  // the phase's own answer arrived after its packet had gone
        bool restartAsked = false;     // likewise the reset's restart-needed answer

        /** The lead-in, then the packet; the write packet has no lead-in. */
        static int messagesOf (Phase p)
        {
            return p == installing ? zelko::writePacketSize : 1 + zelko::commandPacketSize;
        }

        void enter (Phase p)
        {
            phase = p;
            sentInPhase = 0;
        }

        void sent() { ++sentInPhase; }

        void deliver (const std::uint8_t* d, int size)
        {
            if (size < 3 || d[0] != 0x9F || sentInPhase != messagesOf (phase))
                return;
            if (d[2] == 0x7F)
            {
                restartAsked = restartAsked || phase == resetting;
                return;
            }
            const std::uint8_t awaited[phaseCount] = { 0x7F, 0x00, 0x01, 0x02 };
            if (d[1] == awaited[phase])
                answered[phase] = true;
        }

        /** The exchange's result text by the answers. */
        juce::String outcome() const
        {
            if (! answered[connecting])
                return "Could not connect to hardware";
            if (! answered[erasing])
                return "Could not erase existing firmware";
            if (! answered[installing])
                return "Could not write new firmware";
            if (restartAsked && ! answered[resetting])
                return "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect";
            return {};
        }
    };

    struct Script
    {
        Input* data = nullptr;
        juce::MidiInputCallback* callback = nullptr;
        Model model;
    } script;

    struct OutputPort : MidiPorts::Output
    {
        juce::String getName() const override { return port; }

        void sendMessageNow (const juce::MidiMessage&) override
        {
            script.model.sent();
            auto& data = *script.data;
            for (int n = data.number (0, 2); n > 0 && data.remaining() > 0; --n)
            {
                const auto bytes = data.bytes ((size_t) data.number (1, 4));
                if (bytes.empty())
                    return;
                const juce::MidiMessage message (bytes.data(), (int) bytes.size());
                script.model.deliver (message.getRawData(), message.getRawDataSize());
                if (script.callback != nullptr)
                    script.callback->handleIncomingMidiMessage (nullptr, message);
            }
        }
    };

    struct InputPort : MidiPorts::Input
    {
        explicit InputPort (juce::MidiInputCallback* cb) { script.callback = cb; }
        ~InputPort() override { script.callback = nullptr; }
        juce::String getName() const override { return port; }
        void start() override {}
        void stop() override {}
    };

    struct Service : MidiPorts::Service
    {
        juce::StringArray getOutputNames() override { return { port }; }
        juce::StringArray getInputNames() override { return { port }; }
        std::unique_ptr<MidiPorts::Output> openOutput (int) override { return std::make_unique<OutputPort>(); }
        std::unique_ptr<MidiPorts::Input> openInput (int, juce::MidiInputCallback* cb) override { return std::make_unique<InputPort> (cb); }
    };

    struct Owner : Handler::Owner
    {
        void setStatusText (const juce::String& text) override
        {
            if (text == "Connecting...")
                script.model.enter (connecting);
            else if (text == "Erasing...")
                script.model.enter (erasing);
            else if (text == "Installing...")
                script.model.enter (installing);
            else if (text == "Resetting...")
                script.model.enter (resetting);
        }
        void setProgress (double) override {}
    };

    juce::File image;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Fuzz::startJuce();
    MidiPorts::install (std::make_unique<Service>());
    image = makeScratchFolder ("lumo-fuzz").getChildFile ("k_dorn.bin");
    image.replaceWithData (juce::HeapBlock<char> (512, true).get(), 512);
    std::atexit ([] { image.getParentDirectory().deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    Input input { data, size };
    script.data = &input;
    script.model = {};

    Owner owner;
    Handler::Timing timing;
    timing.sliceMs = 1;
    timing.budgetSlices = 3;
    timing.gapMs = 0;

    Handler handler (&owner, 81, timing);
    handler.start (port);
    handler.openProgram (image);
    const auto result = handler.sendProgram();
    handler.stop();

    const auto text = result.getErrorMessage();
    const auto expected = script.model.outcome();
    Fuzz::check (text == expected, "outcome",
                 [&] { return "got \"" + text + "\" where the answers say \"" + expected + "\""; });
    return 0;
}
