/*
 * Drives an emulated boot loader over virtual MIDI ports and checks its answers, its flash and its
 * counters. A port test installs the virtual devices, attaches the boot loader's ports, opens them
 * by name and starts the input. Bytes then go out as nibble notes, and the answers gather in a
 * MidiRecorder. The fixture does this with fast timing; tests that need a given fault or the
 * default timing install the devices themselves and send through a local lambda. The device keeps
 * its protocol state within a test, so the order of the sends matters, and ports are closed before
 * the devices are uninstalled.
 */
#include "devices/VirtualDevices.h"
#include "support/MidiRecorder.h"

#include <LumoBuildConfig.h>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

namespace
{
    using Bytes = std::vector<int>;



    // Command 0x01 carries the block number, a zero byte and 512 copies of `fill`. That is 514
    // bytes after the command, and the packet comes to 530 messages when each byte is sent as one
    // note.
    Bytes writePacket (int block, int fill)
    {
        Bytes rest { block, 0x00 };
        rest.insert (rest.end(), 512, fill);
        return bootLoaderPacket (0x01, rest);
    }

    class EmulatedBootLoader : public ::testing::Test
    {
    protected:
        // Fast timing keeps the restart waits short; an empty fault text means a device that
        // behaves normally.
        void SetUp() override { ASSERT_TRUE (VirtualDevices::install ({}, BootLoaderDevice::Timing::fast()).wasOk()); }

        // The ports go first, while the devices behind them still exist.
        void TearDown() override
        {
            input.reset();
            output.reset();
            VirtualDevices::uninstall();
        }

        // Needs the named device attached already, since the ports are looked up by name. A second
        // call replaces both ports, which is how a test moves from the K-Dorn to its boot loader.
        // The assertion leaves only this helper, not the calling test.
        void openPorts (const juce::String& name)
        {
            input = MidiPorts::service().openInput (name, &recorder);
            output = MidiPorts::service().openOutput (name);
            ASSERT_TRUE (input != nullptr && output != nullptr) << name;
            input->start();
        }

        void sendRaw (const Bytes& bytes)
        {
            // The tests hold bytes as ints so that they compare easily with recorded messages;
            // MidiMessage wants them as real bytes.
            const std::vector<std::uint8_t> raw (bytes.begin(), bytes.end());
            output->sendMessageNow (juce::MidiMessage (raw.data(), (int) raw.size()));
        }

        // A note-off on channel 16, where the nibbles are note-ons. Connect, erase and reset are
        // obeyed only after it; a block write needs none.
        void sendLeadIn() { sendRaw ({ 0x8F, 0x7F, 0x7F }); }

        /** Paced as a host must: a pause of at least 1 ms after every second message. */
        void sendNibbles (const Bytes& bytes, bool paced = true)
        {
            for (size_t i = 0; i < bytes.size(); ++i)
            {
                // MIDI data bytes have seven bits, so a byte travels as two nibbles in one
                // note-on: 0xA5 becomes 0x9F 0x0A 0x05.
                sendRaw ({ 0x9F, bytes[i] >> 4, bytes[i] & 0x0F });
                // The index is odd after the second, fourth and later even-numbered messages, so a
                // 17-byte packet gets eight pauses and none after its last message.
                if (paced && i % 2 == 1)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        // Passing false for `leadIn` gives a well-formed packet that the device has to ignore,
        // which is how the order tests use it.
        void sendCommand (int command, int parameter, bool leadIn = true)
        {
            if (leadIn)
                sendLeadIn();
            sendNibbles (bootLoaderPacket (command, { parameter }));
        }

        /** Connects and erases, as a host starts; both answered. */
        void connectAndErase()
        {
            sendCommand (0x7F, 0x00);
            ASSERT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x7F, 0x00 } }));
            sendCommand (0x00, 0x70);
            ASSERT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x00, 0x00 } }));
        }

        BootLoaderDevice& device() { return *VirtualDevices::bootLoader(); }

        // Declared ahead of the input that holds a pointer to it, so it is destroyed after that
        // input.
        MidiRecorder recorder;
        std::unique_ptr<MidiPorts::Input> input;
        std::unique_ptr<MidiPorts::Output> output;
    };
} // namespace

// Runs each text through the parser and through a full install, so both must agree on what is
// valid.
TEST (BootLoaderFault, ParsesTheCommandLineKinds)
{
    using F = BootLoaderDevice::Fault;
    // The invalid rows cover a missing number, a negative or non-numeric one, a number given to a
    // kind that takes none, wrong case and an unknown word. Zero is a valid block number, and the
    // empty text is a valid way to ask for no fault.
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
        { "no-return", true, F::noReturn, 0 },
        { "no-return:1", false, F::none, 0 },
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
        // Stops at the first row whose validity is wrong; the scoped trace names its text.
        ASSERT_EQ (fault.has_value(), c.valid);
        if (fault)
        {
            EXPECT_EQ (fault->kind, c.kind);
            EXPECT_EQ (fault->value, c.value);
        }
        // Uninstalled after every row, refused or not, so that no row starts with the devices of
        // the one before.
        EXPECT_EQ (VirtualDevices::install (c.text).wasOk(), c.valid);
        VirtualDevices::uninstall();
    }
}

// Walks the normal path of connect, erase and write, then shows that a damaged block leaves no
// trace.
TEST_F (EmulatedBootLoader, DecodesNibbleNotesIntoPacketsAndAnswers)
{
    // Puts the boot loader on its ports directly, without the restart request a K-Dorn would need.
    // This has to precede openPorts, which finds the ports by name.
    device().attachPorts();
    openPorts (bootPort);

    // Extra 0x55 bytes ahead of the packet do not upset the framing.
    sendLeadIn();
    // The lead-in must still count for the connect that follows, although three stray bytes stand
    // between them.
    sendNibbles ({ 0x55, 0x55, 0x55 });
    sendNibbles (bootLoaderPacket (0x7F, { 0x00 }));
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x7F, 0x00 } }));

    sendCommand (0x00, 0x70);
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x00, 0x00 } }));
    // The device keeps the parameter of the erase it accepted.
    EXPECT_EQ (device().getStats().lastEraseCode, 0x70);

    sendNibbles (writePacket (0, 0xA5));
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x01, 0x00 } }));
    // One block makes the flash exactly 512 bytes long, so the first and last index check that the
    // fill reached both ends.
    const auto flash = device().getFlash();
    ASSERT_EQ (flash.size(), 512u);
    EXPECT_EQ (flash[0], 0xA5);
    EXPECT_EQ (flash[511], 0xA5);

    // A corrupted packet gets no answer and changes nothing: the next sound one is the first answered.
    auto bad = writePacket (1, 0x11);
    // Flips one bit inside the fill, turning 0x11 into 0x10, while the checksum still belongs to
    // the old data.
    bad[300] ^= 0x01;
    sendNibbles (bad);
    sendNibbles (writePacket (1, 0x22));
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x01, 0x00 } }));
    // Resending block 1 would leave the same flash even if the damaged copy had been written
    // first, so this counter is what shows that it was rejected.
    EXPECT_EQ (device().getStats().badPackets, 1);
    EXPECT_EQ (device().getFlash().size(), 1024u);
    EXPECT_EQ (device().getFlash()[512], 0x22);
}

// Each case ends with a packet the device must answer: if what came before had been answered
// too, its answer would arrive first.
TEST_F (EmulatedBootLoader, IgnoresWhatBreaksTheProtocolsOrder)
{
    // The second byte of an answer repeats the command and the third is its status, zero for
    // success.
    const Bytes connected { 0x9F, 0x7F, 0x00 }, erased { 0x9F, 0x00, 0x00 }, written { 0x9F, 0x01, 0x00 };

    device().attachPorts();
    openPorts (bootPort);

    // Before a connect: write, erase; a connect without its lead-in.
    sendNibbles (writePacket (0, 0x01));
    sendCommand (0x00, 0x70);
    sendCommand (0x7F, 0x00, false);
    sendCommand (0x7F, 0x00);
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { connected }));

    // A write before the erase, an erase without its lead-in or with another product's code.
    sendNibbles (writePacket (0, 0x01));
    sendCommand (0x00, 0x70, false);
    sendCommand (0x00, 0x71);
    sendCommand (0x00, 0x70);
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { erased }));

    // Blocks in order only; the last one may come again.
    sendNibbles (writePacket (1, 0x01));
    // Block 1 was skipped over just before, so the device still expects block 0 and takes this
    // one.
    sendNibbles (writePacket (0, 0x02));
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { written }));
    // The repeat overwrites the block in place: flash[0] ends as 0x03, not 0x02, and the flash
    // does not grow.
    sendNibbles (writePacket (0, 0x03));
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { written }));
    // Block 0 was the last one written, so only 0 or 1 may follow; block 2 is ignored and the next
    // packet, block 1, is answered.
    sendNibbles (writePacket (2, 0x04));
    sendNibbles (writePacket (1, 0x05));
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { written }));

    const auto flash = device().getFlash();
    ASSERT_EQ (flash.size(), 1024u);
    EXPECT_EQ (flash[0], 0x03);
    EXPECT_EQ (flash[512], 0x05);

    // A reset without its lead-in.
    sendCommand (0x02, 0x00, false);
    sendCommand (0x02, 0x00);
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x02, 0x00 } }));

    const auto stats = device().getStats();
    // Three packets were ignored before the connect, three before the erase, blocks 1 and 2 out of
    // turn, and the reset without a lead-in: 3 + 3 + 2 + 1 = 9.
    EXPECT_EQ (stats.ignoredPackets, 9);
    EXPECT_EQ (stats.connects, 1);
    EXPECT_EQ (stats.erases, 1);
    // Block 0 counts twice because its repeat was written again; block 1 makes the third.
    EXPECT_EQ (stats.blocksWritten, 3);
    EXPECT_EQ (stats.resets, 1);
    EXPECT_EQ (stats.badPackets, 0);
    EXPECT_EQ (stats.lostMessages, 0);
}

// Sends without pauses to find the limit: a short command fits into the buffer, a block does not.
TEST_F (EmulatedBootLoader, TakesTwoMessagesPerMillisecondIntoSixteenPlaces)
{
    device().attachPorts();
    openPorts (bootPort);

    // A command packet, lead-in aside, is 17 nibbles: the one being decoded and a full buffer.
    sendLeadIn();
    sendNibbles (bootLoaderPacket (0x7F, { 0x00 }), false);
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x7F, 0x00 } }));
    // Sent only after the connect's answer has been taken, so the buffer has had time to empty.
    sendLeadIn();
    sendNibbles (bootLoaderPacket (0x00, { 0x70 }), false);
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x00, 0x00 } }));
    EXPECT_EQ (device().getStats().lostMessages, 0);

    // A block sent at once loses most of itself, and gets no answer; sent paced, it is written.
    // What is kept is at most the places (and the one being decoded) plus what drained while the
    // burst lasted, however slowly a loaded machine sent it.
    const auto burstStart = juce::Time::getMillisecondCounterHiRes();
    sendNibbles (writePacket (0, 0x5A), false);
    const double burstMs = juce::Time::getMillisecondCounterHiRes() - burstStart;
    // With sixteen places and two messages per millisecond, a burst of 3 ms may keep 16 + 1 + (3 +
    // 1) * 2 = 25 messages, so at least 505 of the 530 must be lost. The extra millisecond and the
    // rounding up allow for a partly elapsed one.
    const int kept = BootLoaderDevice::inputBufferMessages + 1 + (int) std::ceil ((burstMs + 1) * BootLoaderDevice::messagesPerMs);
    EXPECT_GE (device().getStats().lostMessages, 530 - kept) << "the burst took " << burstMs << " ms";
    // On a very slow machine, with a burst of about 256 ms or more, the bound above falls to zero
    // or below and proves nothing; this check still demands a loss.
    EXPECT_GT (device().getStats().lostMessages, 0) << "the burst took " << burstMs << " ms";

    // Once the full buffer has drained (the lead-in ends the broken packet's framing).
    const double drainMs = (BootLoaderDevice::inputBufferMessages + 1.0) / BootLoaderDevice::messagesPerMs;
    // Seventeen messages at two per millisecond take 8.5 ms; the added 500 microseconds make the
    // wait 9 ms. Sending sooner could lose part of the next packet too.
    std::this_thread::sleep_for (std::chrono::microseconds ((int) (drainMs * 1000) + 500));
    sendLeadIn();
    sendNibbles (writePacket (0, 0x5B));
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x01, 0x00 } }));
    // A count of one shows that the broken burst wrote nothing, so block 0 was still the block
    // expected.
    EXPECT_EQ (device().getStats().blocksWritten, 1);
    ASSERT_EQ (device().getFlash().size(), 512u);
    EXPECT_EQ (device().getFlash()[0], 0x5B);
}

// Runs the same reset against a normal device and one with the no-return fault, and checks what
// happens to both the boot loader and the K-Dorn.
TEST (EmulatedBootLoaderReset, AnsweredInAnyStateAndTheDeviceComesBackUnlessItsFaultSaysNo)
{
    // What the wizard's close-down sends after step 3: a lone reset, no connect before it.
    struct Case
    {
        const char* fault;
        bool comesBack;
    };
    for (const auto& c : { Case { "", true }, Case { "no-return", false } })
    {
        SCOPED_TRACE (c.fault);
        ASSERT_TRUE (VirtualDevices::install (c.fault, BootLoaderDevice::Timing::fast()).wasOk());
        auto& device = *VirtualDevices::bootLoader();
        // No restart request is sent here, so the K-Dorn is taken off its ports by hand. Otherwise
        // it would count as attached from the start and the check for its return would prove
        // nothing.
        VirtualDevices::kdorn()->detachPorts();
        device.attachPorts();

        MidiRecorder recorder;
        auto in = MidiPorts::service().openInput (bootPort, &recorder);
        auto out = MidiPorts::service().openOutput (bootPort);
        in->start();
        // Does the fixture's paced sending for this test, which installs its own fault and so
        // cannot use the fixture.
        auto send = [&] (const Bytes& p, bool leadIn)
        {
            if (leadIn)
                out->sendMessageNow (juce::MidiMessage (0x8F, 0x7F, 0x7F));
            for (size_t i = 0; i < p.size(); ++i)
            {
                out->sendMessageNow (juce::MidiMessage (0x9F, p[i] >> 4, p[i] & 0x0F));
                if (i % 2 == 1)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        };

        // Without its lead-in, or with a broken checksum, it is no reset.
        auto broken = bootLoaderPacket (0x02, { 0x00 });
        // The last byte is changed, so the checksum no longer fits the packet.
        broken.back() ^= 0x01;
        send (bootLoaderPacket (0x02, { 0x00 }), false);
        send (broken, true);
        // An accepted reset would have taken the boot loader off its ports well within four
        // restart times, so staying attached for that long shows that both packets were ignored.
        EXPECT_FALSE (device.waitUntilAttached (false, 4 * BootLoaderDevice::Timing::fast().restartMs));
        EXPECT_FALSE (recorder.any());

        send (bootLoaderPacket (0x02, { 0x00 }), true);
        ASSERT_TRUE (waitOffMessageThread ([&] { return recorder.any(); }));
        EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x02, 0x00 } }));
        // The long limit only guards against a slow machine; the boot loader leaves its ports in
        // both cases.
        EXPECT_TRUE (device.waitUntilAttached (false, 20000));
        // A return can be awaited, but its absence can only be shown by waiting: twenty restart
        // times pass before the device counts as gone.
        if (c.comesBack)
            EXPECT_TRUE (waitOffMessageThread ([] { return VirtualDevices::kdorn()->isAttached(); }));
        else
            EXPECT_FALSE (waitOffMessageThread ([] { return VirtualDevices::kdorn()->isAttached(); }, 20 * BootLoaderDevice::Timing::fast().restartMs));

        // Closed before the uninstall, and while the recorder the input points to still exists.
        in.reset();
        out.reset();
        VirtualDevices::uninstall();
    }
}

// Checks lower bounds only, since a loaded machine can make an answer later but must not make it
// earlier.
TEST (EmulatedBootLoaderTiming, AnswersComeAfterTheTimeADeviceNeeds)
{
    // Installed without arguments to get the default timing rather than the fast one used
    // elsewhere.
    ASSERT_TRUE (VirtualDevices::install().wasOk());
    const auto timing = VirtualDevices::bootLoader()->getTiming();
    EXPECT_GE (timing.eraseMs, 200);
    EXPECT_GE (timing.connectMs, 2);
    VirtualDevices::bootLoader()->attachPorts();

    MidiRecorder recorder;
    auto in = MidiPorts::service().openInput (bootPort, &recorder);
    auto out = MidiPorts::service().openOutput (bootPort);
    in->start();

    // Lead-in, then the packet paced; the time counts from its last message.
    auto timeCommand = [&] (int command, int parameter)
    {
        const auto p = bootLoaderPacket (command, { parameter });
        out->sendMessageNow (juce::MidiMessage (0x8F, 0x7F, 0x7F));
        for (size_t i = 0; i < p.size(); ++i)
        {
            out->sendMessageNow (juce::MidiMessage (0x9F, p[i] >> 4, p[i] & 0x0F));
            if (i % 2 == 1)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        // A command is 17 messages, the last at index 16, so no pause comes between the last send
        // and this reading.
        const auto sent = juce::Time::getMillisecondCounterHiRes();
        EXPECT_TRUE (waitOffMessageThread ([&] { return recorder.any(); }));
        // Empties the recorder; a leftover answer would end the next command's wait at once and
        // give a time near zero.
        recorder.take();
        return juce::Time::getMillisecondCounterHiRes() - sent;
    };

    EXPECT_GE (timeCommand (0x7F, 0x00), timing.connectMs);
    // Must follow the connect, as an erase before it would get no answer.
    EXPECT_GE (timeCommand (0x00, 0x70), timing.eraseMs);
    // The device adds up its answer times, so after both commands the total is at least the
    // connect and erase times together.
    EXPECT_GE (VirtualDevices::bootLoader()->getStats().answerMs, timing.connectMs + timing.eraseMs);

    in.reset();
    out.reset();
    VirtualDevices::uninstall();
}

TEST_F (EmulatedBootLoader, KDornRestartsIntoItAndComesBackAfterReset)
{
    openPorts (KDornDevice::portName);

    // Requests for another boot loader leave the K-Dorn alone.
    sendRaw ({ 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x6E, 0x00, 0x7F, 0x7F, 0xF7 });
    // Both requests begin with the same four bytes; the code after them decides whether the K-Dorn
    // reacts.
    EXPECT_TRUE (VirtualDevices::kdorn()->isAttached());

    sendRaw ({ 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7 });
    // Checked without a wait: the K-Dorn has to be off its ports by the time the send returns.
    EXPECT_FALSE (VirtualDevices::kdorn()->isAttached());
    EXPECT_FALSE (MidiPorts::service().getInputNames().contains (KDornDevice::portName));
    EXPECT_FALSE (device().isAttached()); // it takes a moment to start
    ASSERT_TRUE (device().waitUntilAttached (true, 20000));
    // Compares the whole list, so the K-Dorn's port must be gone as well as the boot loader's
    // present.
    EXPECT_EQ (MidiPorts::service().getOutputNames(), juce::StringArray (bootPort));

    openPorts (bootPort);
    sendCommand (0x7F, 0x00);
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x7F, 0x00 } }));
    sendCommand (0x02, 0x00);
    EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x02, 0x00 } }));
    // The answer comes before the restart, so the test waits for the boot loader to leave and then
    // for the K-Dorn to appear before it compares names.
    ASSERT_TRUE (device().waitUntilAttached (false, 20000));
    ASSERT_TRUE (waitOffMessageThread ([] { return VirtualDevices::kdorn()->isAttached(); }));
    EXPECT_EQ (MidiPorts::service().getOutputNames(), juce::StringArray (KDornDevice::portName));
}

// Two faults that change the reset's answer: one alters its status, the other delays it.
TEST (EmulatedBootLoaderFaults, RestartNeededAndLateAnswers)
{
    // Shared by both rounds, so each round has to take its answers before the next one starts.
    MidiRecorder recorder;
    for (const char* fault : { "restart-needed", "late:150" })
    {
        SCOPED_TRACE (fault);
        ASSERT_TRUE (VirtualDevices::install (fault, BootLoaderDevice::Timing::fast()).wasOk());
        VirtualDevices::bootLoader()->attachPorts();
        auto in = MidiPorts::service().openInput (bootPort, &recorder);
        auto out = MidiPorts::service().openOutput (bootPort);
        in->start();

        auto sendCommand = [&] (int command)
        {
            const auto p = bootLoaderPacket (command, { 0x00 });
            out->sendMessageNow (juce::MidiMessage (0x8F, 0x7F, 0x7F));
            for (size_t i = 0; i < p.size(); ++i)
            {
                out->sendMessageNow (juce::MidiMessage (0x9F, p[i] >> 4, p[i] & 0x0F));
                if (i % 2 == 1)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            // Read right after the last message, so the reset's delay is measured from the end of
            // its packet.
            return juce::Time::getMillisecondCounterHiRes();
        };

        sendCommand (0x7F);
        ASSERT_TRUE (waitOffMessageThread ([&] { return recorder.any(); }));
        // Drops the connect's answer; otherwise the wait after the reset would end at once on the
        // old message.
        recorder.take();

        const auto sent = sendCommand (0x02);
        ASSERT_TRUE (waitOffMessageThread ([&] { return recorder.any(); }));
        const auto waited = juce::Time::getMillisecondCounterHiRes() - sent;
        const auto answers = recorder.take();

        if (juce::String (fault) == "restart-needed")
        {
            // The third byte is 0x7F in place of zero: the reset was received, but the device will
            // not restart by itself.
            EXPECT_EQ (answers, (std::vector<Bytes> { { 0x9F, 0x02, 0x7F } }));
            // It waits for a power cycle: still there to answer a connect, well after a restart would have come.
            EXPECT_FALSE (VirtualDevices::bootLoader()->waitUntilAttached (false, 4 * BootLoaderDevice::Timing::fast().restartMs));
            sendCommand (0x7F);
            EXPECT_EQ (recorder.take(), (std::vector<Bytes> { { 0x9F, 0x7F, 0x00 } }));
        }
        else
        {
            EXPECT_EQ (answers, (std::vector<Bytes> { { 0x9F, 0x02, 0x00 } }));
            // The fault text asks for 150 ms, and the measured wait may exceed that but not fall
            // short.
            EXPECT_GE (waited, 150);
        }

        in.reset();
        out.reset();
        VirtualDevices::uninstall();
    }
}
