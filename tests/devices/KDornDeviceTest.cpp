/*
 * Sends MIDI messages to an emulated device through its named port, then reads the device object
 * directly to see what it stored, refused or restarted on. The fixture installs the virtual
 * devices before a test and uninstalls them after it, so counters and stored mappings start
 * afresh. Most messages begin as a valid 40-byte mapping that a test alters. Mappings move the
 * accepted or rejected counter and fill one slot per mode, while an upgrade request takes a
 * separate path to a callback. The last test reads those slots from one thread while another
 * sends.
 */
#include "devices/VirtualDevices.h"

#include "support/ScratchFolder.h"

#include <LumoBuildConfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // The message type of each mode, as the editor stamps it.
    constexpr std::uint8_t typeOfMode[] = { 11, 9, 9, 9, 9, 11, 12 };

    // Layout as the tests use it: header in bytes 0-5, eight channels from 6, eight values from
    // 14, type at 22, trigger at 23, status at 24, mode at 29, end byte at 39. The mode must not
    // be negative, since it indexes the type table.
    std::vector<std::uint8_t> goodMapping (int mode)
    {
        std::vector<std::uint8_t> m (40, 0);
        const std::uint8_t head[] = { 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x4E, 0x4E };
        std::copy (std::begin (head), std::end (head), m.begin());
        for (int s = 0; s < 8; ++s)
            m[14 + (size_t) s] = (std::uint8_t) (40 + s);
        // The modulo only keeps the lookup inside the table, so mode 7 would take the type of mode
        // 0. Byte 29 still gets the mode unreduced.
        m[22] = typeOfMode[mode % 7];
        m[29] = (std::uint8_t) mode;
        m[39] = 0xF7;
        return m;
    }

    // The 8-byte upgrade-mode request for the K-Dorn's boot loader (85).
    const std::vector<std::uint8_t> upgradeRequest8 { 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7 };

    juce::MidiMessage messageOf (const std::vector<std::uint8_t>& bytes)
    {
        return juce::MidiMessage (bytes.data(), (int) bytes.size());
    }

    class KDorn : public ::testing::Test
    {
    protected:
        // A fatal failure here makes GoogleTest skip the test body, so the tests use the device
        // pointer without checking it.
        void SetUp() override
        {
            ASSERT_TRUE (VirtualDevices::install().wasOk());
            device = VirtualDevices::kdorn();
            ASSERT_NE (device, nullptr);
        }

        void TearDown() override { VirtualDevices::uninstall(); }

        // Opens the port for this one message and closes it on return. Callers check the device
        // straight afterwards, so they rely on delivery being finished by then.
        void send (const std::vector<std::uint8_t>& bytes)
        {
            auto port = MidiPorts::service().openOutput (juce::String ("K-Dorn"));
            // A failed assertion leaves only this helper: the calling test carries on and reports
            // its own mismatches too.
            ASSERT_NE (port, nullptr);
            port->sendMessageNow (messageOf (bytes));
        }

        KDornDevice* device = nullptr;
    };
} // namespace

TEST_F (KDorn, ShowsPortsNamedKDornBothWays)
{
    EXPECT_EQ (MidiPorts::service().getOutputNames(), juce::StringArray ("K-Dorn"));
    EXPECT_EQ (MidiPorts::service().getInputNames(), juce::StringArray ("K-Dorn"));

    device->detachPorts();
    EXPECT_TRUE (MidiPorts::service().getOutputNames().isEmpty());
    device->attachPorts();
    EXPECT_EQ (MidiPorts::service().getOutputNames(), juce::StringArray ("K-Dorn"));
}

TEST_F (KDorn, KeepsTheLastGoodMappingPerMode)
{
    auto first = goodMapping (2);
    auto second = goodMapping (2);
    // Only this byte tells the two mode 2 messages apart: 40 in the first, 99 in the second.
    second[14] = 99;
    send (first);
    send (goodMapping (6));
    send (second);

    ASSERT_TRUE (device->lastMapping (2).has_value());
    EXPECT_EQ ((*device->lastMapping (2))[14], 99);
    EXPECT_TRUE (device->lastMapping (6).has_value());
    EXPECT_FALSE (device->lastMapping (0).has_value());
    EXPECT_FALSE (device->lastMapping (7).has_value());
    // Counts messages, not filled slots: three were taken, though only modes 2 and 6 hold a
    // mapping.
    EXPECT_EQ (device->acceptedCount(), 3);
}

TEST_F (KDorn, RefusesWhatTheEditorCannotProduceAndKeepsItsAssignment)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Changes a single byte of a valid mode 1 mapping, so a refusal can have only that cause.
    auto with = [] (size_t at, std::uint8_t b) { auto m = goodMapping (1); m[at] = b; return m; };
    auto shortened = goodMapping (1);
    // Drops one of the zero reserved bytes, so 0xF7 still comes last, now at index 38, and only
    // the length is wrong.
    shortened.erase (shortened.begin() + 30);
    auto longer = goodMapping (1);
    longer.insert (longer.begin() + 30, 0);
    auto ccTypeInLogic = goodMapping (2);
    ccTypeInLogic[22] = 11;

    // Channels are stored from 0, so byte value 16 means channel 17. The exclusive-or with 1
    // yields a different maker byte whatever the configured id is.
    const Case cases[] = {
        { "39 bytes", shortened },
        { "41 bytes", longer },
        { "other maker", with (1, (std::uint8_t) (LumoBuild::manufacturerId ^ 1)) },
        { "header byte 2", with (2, 0x04) },
        { "header byte 5", with (5, 0x4F) },
        { "channel byte 0x80", with (6, 0x80) },
        { "channel 17", with (13, 16) },
        { "value byte 0xFF", with (21, 0xFF) },
        { "type of another mode", with (22, 11) },
        { "type no mode has", with (22, 10) },
        { "control change in Logic", ccTypeInLogic },
        { "trigger byte 1", with (23, 1) },
        { "trigger byte 0x54", with (23, 0x54) },
        { "status byte 2", with (24, 2) },
        { "reserved byte 25", with (25, 1) },
        { "reserved byte 28", with (28, 0x7F) },
        { "reserved byte 30", with (30, 1) },
        { "reserved byte 38", with (38, 1) },
        { "no end", with (39, 0x00) },
        { "mode 7", with (29, 7) },
    };

    // What the device holds before: a refused message must leave it exactly so.
    auto kept = goodMapping (1);
    // The case messages have 40 here, so one stored by mistake in mode 1 would show up against
    // this 7.
    kept[14] = 7;
    send (kept);
    ASSERT_EQ (device->acceptedCount(), 1);

    for (const auto& c : cases)
    {
        // Taken afresh for each case, so one wrongly handled message does not make the following
        // cases fail as well.
        const int before = device->rejectedCount();
        send (c.bytes);
        EXPECT_EQ (device->rejectedCount(), before + 1) << c.what;
        const auto now = device->lastMapping (1);
        EXPECT_TRUE (now && std::equal (kept.begin(), kept.end(), now->begin())) << c.what;
    }
    EXPECT_EQ (device->acceptedCount(), 1);
    // The Logic case is the one message sent for mode 2, so its slot must still be empty.
    EXPECT_FALSE (device->lastMapping (2).has_value());
}

TEST_F (KDorn, TakesEveryFieldValueTheEditorCanProduce)
{
    for (int mode = 0; mode < 7; ++mode)
    {
        auto m = goodMapping (mode);
        for (size_t c = 0; c < 8; ++c)
        {
            // Even modes send channels 0, 2, up to 14 and odd modes 1, 3, up to 15, so together
            // they cover all sixteen.
            m[6 + c] = (std::uint8_t) (c * 2 + (size_t) (mode & 1)); // channels 0-15
            m[14 + c] = (std::uint8_t) (127 - c);
        }
        m[23] = mode % 2 == 0 ? 0x55 : 0;
        m[24] = (std::uint8_t) (mode % 2);
        send (m);
        ASSERT_TRUE (device->lastMapping (mode).has_value()) << mode;
        EXPECT_TRUE (std::equal (m.begin(), m.end(), device->lastMapping (mode)->begin())) << mode;
    }
    EXPECT_EQ (device->acceptedCount(), 7);
    EXPECT_EQ (device->rejectedCount(), 0);
}

TEST_F (KDorn, RestartsOnlyOnTheEightByteRequestForItsOwnBootLoader)
{
    std::vector<juce::MidiMessage> requests;
    // Takes the place of the restart, so the device keeps its port and the later sends still reach
    // it.
    device->onUpgradeRequest = [&] (const juce::MidiMessage& m) { requests.push_back (m); };

    const std::vector<std::uint8_t> nineByteForm { 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x55, 0x00, 0x7F, 0x7F, 0xF7 };
    auto otherBootLoader = upgradeRequest8;
    otherBootLoader[4] = 110; // the boot loader of other products
    auto cutShort = upgradeRequest8;
    cutShort.erase (cutShort.begin() + 6);

    for (const auto& refused : { nineByteForm, otherBootLoader, cutShort })
        send (refused);
    send ({ 0x9F, 0x01, 0x00 }); // not System Exclusive: nothing to the device
    EXPECT_TRUE (requests.empty());
    // Four messages went out, but the note message counts neither as rejected nor as a request.
    EXPECT_EQ (device->rejectedCount(), 3);

    send (upgradeRequest8);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].getRawDataSize(), 8);
    EXPECT_EQ (device->acceptedCount(), 0);
}

TEST_F (KDorn, ARefusedRequestIsSentButUnansweredAndTheDeviceStays)
{
    const auto scratch = makeScratchFolder ("lumo-trace");
    const auto trace = scratch.getChildFile ("trace.txt");
    ASSERT_TRUE (MidiPorts::setTraceFile (trace));

    // As VirtualDevices wires it: the request restarts the device into its boot loader.
    const std::vector<std::uint8_t> nineByteForm { 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x55, 0x00, 0x7F, 0x7F, 0xF7 };
    send (nineByteForm);
    send (goodMapping (3)); // reaches the device only if it did not restart
    VirtualDevices::bus()->flush();
    MidiPorts::setTraceFile ({});

    EXPECT_TRUE (device->isAttached());
    EXPECT_EQ (device->acceptedCount(), 1);
    EXPECT_EQ (MidiPorts::service().getOutputNames(), juce::StringArray ("K-Dorn"));

    juce::StringArray lines;
    lines.addLines (trace.loadFileAsString().trimEnd());
    // Deleted before the assertion below, which would otherwise return early and leave the folder
    // behind.
    scratch.deleteRecursively();
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    for (const auto& line : lines)
        EXPECT_TRUE (line.contains (" OUT \"K-Dorn\" ")) << line;

    // The 8-byte form does restart it: its ports go, the boot loader's come.
    send (upgradeRequest8);
    EXPECT_FALSE (device->isAttached());
    // The new ports may appear some time after the old ones go, so poll for up to 20 seconds. On a
    // timeout the comparison after the loop fails instead of the test hanging.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! MidiPorts::service().getOutputNames().contains ("Zelko firmware upgrade") && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    EXPECT_EQ (MidiPorts::service().getOutputNames(), juce::StringArray ("Zelko firmware upgrade"));
}

TEST_F (KDorn, ReadersAreSafeWhileMessagesArrive)
{
    // Each message carries its number in all eight values, so a mapping read while the next of
    // its mode is stored shows two numbers: a torn read, which the device's lock prevents. Every
    // store is held open halfway, so that a reader without the lock would land in one.
    constexpr int count = 2000;
    // Set before the sender thread starts, so the hook is not written while a store may be calling
    // it.
    device->midStore = [] { std::this_thread::sleep_for (std::chrono::microseconds (100)); };
    auto stamped = [] (int i)
    {
        auto m = goodMapping (i % 7);
        // Messages 0-6 carry 0, messages 7-13 carry 1, and so on. Consecutive messages of one mode
        // therefore always differ, even at the wrap from 127 to 0 between messages 889 and 896.
        std::fill (m.begin() + 14, m.begin() + 22, (std::uint8_t) ((i / 7) % 128));
        return m;
    };
    std::atomic<int> sent { 0 }, readsWhileSending { 0 };
    std::atomic<bool> done { false };
    std::thread sender ([&] {
        auto port = MidiPorts::service().openOutput (juce::String ("K-Dorn"));
        for (int i = 0; i < count; ++i)
        {
            port->sendMessageNow (messageOf (stamped (i)));
            ++sent;
            // Halfway, wait for the reader to have read in the middle of the stream.
            const auto deadline = juce::Time::getMillisecondCounter() + 20000;
            // Without this wait, the sender could finish before the reader was ever scheduled, and
            // the test would prove nothing. The deadline keeps a stuck reader from blocking it for
            // good.
            while (i == count / 2 && readsWhileSending == 0 && juce::Time::getMillisecondCounter() < deadline)
                std::this_thread::yield();
        }
        done = true;
    });

    while (! done)
    {
        for (int m = 0; m < 7; ++m)
        {
            if (auto mapping = device->lastMapping (m))
            {
                const auto& bytes = *mapping;
                EXPECT_EQ (bytes[29], m);
                EXPECT_TRUE (std::all_of (bytes.begin() + 14, bytes.begin() + 22, [&] (auto b) { return b == bytes[14]; }))
                    << "a torn read in mode " << m;
            }
        }
        // Counts a pass only if sending had begun and was not yet over, which also releases the
        // sender's halfway wait.
        if (sent > 0 && ! done)
            ++readsWhileSending;
    }
    sender.join();
    EXPECT_EQ (device->acceptedCount(), count);
    EXPECT_GT (readsWhileSending, 0) << "the reads overlapped the messages";
}
