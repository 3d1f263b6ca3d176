#include "devices/VirtualDevices.h"

#include <LumoBuildConfig.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace
{
    using Bytes = std::vector<int>;
    constexpr const char* bootPort = "Zelko firmware upgrade";

    struct Recorder : juce::MidiInputCallback
    {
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

        std::vector<Bytes> take()
        {
            VirtualDevices::bus()->flush();
            const std::lock_guard<std::mutex> lock (mutex);
            return std::exchange (received, {});
        }

        std::mutex mutex;
        std::vector<Bytes> received;
    };

    bool waitFor (const std::function<bool()>& condition, int ms = 3000)
    {
        for (const auto until = juce::Time::getMillisecondCounterHiRes() + ms; ! condition() && juce::Time::getMillisecondCounterHiRes() < until;)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return condition();
    }

    /** A packet as it goes on the wire, checksum included: ten 0x55, the header, command and rest. */
    Bytes packet (int command, Bytes rest)
    {
        Bytes p (10, 0x55);
        p.insert (p.end(), { LumoBuild::manufacturerId, 0x03, 0x00, 0x49, command });
        p.insert (p.end(), rest.begin(), rest.end());
        int sum = 0;
        for (int b : p)
            sum += b;
        p.push_back (sum & 0xFF);
        return p;
    }

    Bytes writePacket (int block, int fill)
    {
        Bytes rest { block, 0x00 };
        rest.insert (rest.end(), 512, fill);
        return packet (0x01, rest);
    }

    class EmulatedBootLoader : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (VirtualDevices::install().wasOk()); }

        void TearDown() override
        {
            input.reset();
            output.reset();
            VirtualDevices::uninstall();
        }

        void openPorts (const juce::String& name)
        {
            input = MidiPorts::service().openInput (name, &recorder);
            output = MidiPorts::service().openOutput (name);
            ASSERT_TRUE (input != nullptr && output != nullptr) << name;
            input->start();
        }

        void sendRaw (const Bytes& bytes)
        {
            const std::vector<std::uint8_t> raw (bytes.begin(), bytes.end());
            output->sendMessageNow (juce::MidiMessage (raw.data(), (int) raw.size()));
        }

        void sendLeadIn() { sendRaw ({ 0x8F, 0x7F, 0x7F }); }

        void sendNibbles (const Bytes& bytes)
        {
            for (int b : bytes)
                sendRaw ({ 0x9F, b >> 4, b & 0x0F });
        }

        BootLoaderDevice& device() { return *VirtualDevices::bootLoader(); }

        Recorder recorder;
        std::unique_ptr<MidiPorts::Input> input;
        std::unique_ptr<MidiPorts::Output> output;
    };
} // namespace

TEST (BootLoaderFault, ParsesTheCommandLineKinds)
{
    using F = BootLoaderDevice::Fault;
    const struct
    {
        const char* text;
        bool valid;
        F::Kind kind;
        int value;
    } cases[] = {
        { "", true, F::none, 0 },
        { "silent-connect", true, F::silentConnect, 0 },
        { "silent-erase", true, F::silentErase, 0 },
        { "silent-block:7", true, F::silentBlock, 7 },
        { "restart-needed", true, F::restartNeeded, 0 },
        { "silent-reset", true, F::silentReset, 0 },
        { "vanish-block:0", true, F::vanishBlock, 0 },
        { "late:250", true, F::late, 250 },
        { "late", false, F::none, 0 },
        { "late:", false, F::none, 0 },
        { "late:-5", false, F::none, 0 },
        { "silent-block:x", false, F::none, 0 },
        { "silent-connect:1", false, F::none, 0 },
        { "Silent-Reset", false, F::none, 0 },
        { "bogus", false, F::none, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto fault = F::parse (c.text);
        ASSERT_EQ (fault.has_value(), c.valid);
        if (fault)
        {
            EXPECT_EQ (fault->kind, c.kind);
            EXPECT_EQ (fault->value, c.value);
        }
        EXPECT_EQ (VirtualDevices::install (c.text).wasOk(), c.valid);
        VirtualDevices::uninstall();
    }
}

TEST_F (EmulatedBootLoader, DecodesNibbleNotesIntoPacketsAndAnswers)
{
    device().attachPorts();
    openPorts (bootPort);

    // Erasing or writing before connect is ignored.
    sendLeadIn();
    sendNibbles (packet (0x00, { 0x70 }));
    EXPECT_TRUE (recorder.take().empty());

    // Extra 0x55 bytes and a stray nibble ahead of the packet do not upset the framing.
    sendLeadIn();
    sendNibbles ({ 0x12, 0x55, 0x55, 0x55 });
    sendNibbles (packet (0x7F, { 0x00 }));
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x7F, 0x00 } }));

    sendLeadIn();
    sendNibbles (packet (0x00, { 0x71 }));
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x00, 0x00 } }));
    EXPECT_EQ (device().getStats().lastEraseCode, 0x71);

    sendNibbles (writePacket (2, 0xA5));
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x01, 0x00 } }));
    const auto flash = device().getFlash();
    ASSERT_EQ (flash.size(), 3u * 512);
    EXPECT_EQ (flash[1023], 0xFF); // never written
    EXPECT_EQ (flash[1024], 0xA5);
    EXPECT_EQ (flash[1535], 0xA5);

    // A corrupted packet gets no answer and changes nothing.
    auto bad = writePacket (0, 0x11);
    bad[300] ^= 0x01;
    sendNibbles (bad);
    EXPECT_TRUE (recorder.take().empty());
    EXPECT_EQ (device().getStats().badPackets, 1);
    EXPECT_EQ (device().getFlash(), flash);
}

TEST_F (EmulatedBootLoader, KDornRestartsIntoItAndComesBackAfterReset)
{
    openPorts (KDornDevice::portName);

    // Requests for another boot loader leave the K-Dorn alone.
    sendRaw ({ 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x6E, 0x00, 0x7F, 0x7F, 0xF7 });
    EXPECT_TRUE (VirtualDevices::kdorn()->isAttached());

    sendRaw ({ 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7 });
    EXPECT_FALSE (VirtualDevices::kdorn()->isAttached());
    EXPECT_FALSE (MidiPorts::service().getInputNames().contains (KDornDevice::portName));
    EXPECT_FALSE (device().isAttached()); // it takes a moment to start
    ASSERT_TRUE (waitFor ([this] { return device().isAttached(); }));
    EXPECT_EQ (MidiPorts::service().getOutputNames(), juce::StringArray (bootPort));

    openPorts (bootPort);
    sendLeadIn();
    sendNibbles (packet (0x02, { 0x00 }));
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x02, 0x00 } }));
    ASSERT_TRUE (waitFor ([] { return VirtualDevices::kdorn()->isAttached(); }));
    EXPECT_FALSE (device().isAttached());
    EXPECT_EQ (MidiPorts::service().getOutputNames(), juce::StringArray (KDornDevice::portName));
}

TEST (EmulatedBootLoaderFaults, RestartNeededAndLateAnswers)
{
    Recorder recorder;
    for (const char* fault : { "restart-needed", "late:150" })
    {
        SCOPED_TRACE (fault);
        ASSERT_TRUE (VirtualDevices::install (fault).wasOk());
        VirtualDevices::bootLoader()->attachPorts();
        auto in = MidiPorts::service().openInput (bootPort, &recorder);
        auto out = MidiPorts::service().openOutput (bootPort);
        in->start();

        Bytes reset (10, 0x55);
        reset.insert (reset.end(), { LumoBuild::manufacturerId, 0x03, 0x00, 0x49, 0x02, 0x00 });
        int sum = 0;
        for (int b : reset)
            sum += b;
        reset.push_back (sum & 0xFF);

        const auto sent = juce::Time::getMillisecondCounterHiRes();
        for (int b : reset)
            out->sendMessageNow (juce::MidiMessage (0x9F, b >> 4, b & 0x0F));

        ASSERT_TRUE (waitFor ([&] { return recorder.any(); }));
        const auto waited = juce::Time::getMillisecondCounterHiRes() - sent;
        const auto answers = recorder.take();

        if (juce::String (fault) == "restart-needed")
        {
            EXPECT_EQ (answers, (std::vector<Bytes> { { 0x9F, 0x02, 0x7F } }));
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            EXPECT_TRUE (VirtualDevices::bootLoader()->isAttached()); // waits for a power cycle
        }
        else
        {
            EXPECT_EQ (answers, (std::vector<Bytes> { { 0x9F, 0x02, 0x00 } }));
            EXPECT_GE (waited, 150);
        }

        in.reset();
        out.reset();
        VirtualDevices::uninstall();
    }
}
