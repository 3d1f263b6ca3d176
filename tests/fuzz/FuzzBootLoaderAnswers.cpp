// A sequence of MIDI messages as the boot loader's answers, fed to the upgrade's answer handler
// while it runs a whole exchange with a one-block image.
//
// A stand-in port hands the next scripted answers to the handler's input callback each time the
// host sends a message, so answers land in every phase, early or late. How far the exchange gets
// is then compared with what the answers say, read from the protocol's answer table: the
// exchange never gets further than its phases' own answers allow. It may stop sooner, since an
// answer counts only once the packet it answers has gone out whole, which the model cannot see.

#include "FuzzSupport.h"
#include "../support/ScratchFolder.h"

#include "ports/MidiPorts.h"
#include "upgrade/BootLoaderHandler.h"
#include "upgrade/Product.h"


namespace
{
    using Handler = zelko::BootLoaderHandler;
    constexpr const char* port = zelko::Product::bootLoaderPortName;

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
        bool answered[phaseCount] {}; // the phase's own answer arrived while it ran
        bool eraseSeen = false;       // the erase flag is cleared only at the start
        bool restartSeen = false;     // likewise the restart-needed flag

        void deliver (const std::uint8_t* d, int size)
        {
            if (size < 3 || d[0] != 0x9F)
                return;
            if (d[2] == 0x7F)
            {
                restartSeen = true;
                return;
            }
            if (d[1] == 0x7F && phase == connecting)
                answered[connecting] = true;
            if (d[1] == 0x00 && phase <= erasing)
                eraseSeen = true;
            if (d[1] == 0x01 && phase == installing)
                answered[installing] = true;
            if (d[1] == 0x02 && phase == resetting)
                answered[resetting] = true;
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
            if (text == "Erasing...")
                script.model.phase = erasing;
            else if (text == "Installing...")
                script.model.phase = installing;
            else if (text == "Resetting...")
                script.model.phase = resetting;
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

    const auto& m = script.model;
    const auto text = result.getErrorMessage();
    const bool connected = m.answered[connecting];
    const bool erased = connected && m.eraseSeen;
    const bool written = erased && m.answered[installing];

    // How far the answers allow the exchange to get, and how far it got.
    const int allowed = ! connected ? 0 : ! erased ? 1 : ! written ? 2 : 3;
    const juce::StringArray outcomes { "Could not connect to hardware", "Could not erase existing firmware",
                                       "Could not write new firmware" };
    const juce::String restartText ("Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect");
    const int reached = outcomes.contains (text) ? outcomes.indexOf (text) : (text.isEmpty() || text == restartText) ? 3 : -1;

    Fuzz::check (reached >= 0 && reached <= allowed, "outcome",
                 [&] { return "got \"" + text + "\", the answers allow no further than step " + juce::String (allowed); });
    Fuzz::check (text != restartText || m.restartSeen, "restart",
                 [&] { return juce::String ("asked for a restart that no answer asked for"); });
    return 0;
}
