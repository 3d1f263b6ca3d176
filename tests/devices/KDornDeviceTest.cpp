#include "devices/VirtualDevices.h"

#include <LumoBuildConfig.h>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace
{
    std::vector<std::uint8_t> goodMapping (int mode)
    {
        std::vector<std::uint8_t> m (40, 0);
        const std::uint8_t head[] = { 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x4E, 0x4E };
        std::copy (std::begin (head), std::end (head), m.begin());
        for (int s = 0; s < 8; ++s)
            m[14 + (size_t) s] = (std::uint8_t) (40 + s);
        m[22] = 9;
        m[29] = (std::uint8_t) mode;
        m[39] = 0xF7;
        return m;
    }

    juce::MidiMessage messageOf (const std::vector<std::uint8_t>& bytes)
    {
        return juce::MidiMessage (bytes.data(), (int) bytes.size());
    }

    class KDorn : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (VirtualDevices::install().wasOk());
            device = VirtualDevices::kdorn();
            ASSERT_NE (device, nullptr);
        }

        void TearDown() override { VirtualDevices::uninstall(); }

        void send (const std::vector<std::uint8_t>& bytes)
        {
            auto port = MidiPorts::service().openOutput (juce::String ("K-Dorn"));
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
    second[14] = 99;
    send (first);
    send (goodMapping (6));
    send (second);

    ASSERT_TRUE (device->lastMapping (2).has_value());
    EXPECT_EQ ((*device->lastMapping (2))[14], 99);
    EXPECT_TRUE (device->lastMapping (6).has_value());
    EXPECT_FALSE (device->lastMapping (0).has_value());
    EXPECT_FALSE (device->lastMapping (7).has_value());
    EXPECT_EQ (device->acceptedCount(), 3);
}

TEST_F (KDorn, RejectsBadlyFramedMappings)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto with = [] (size_t at, std::uint8_t b) { auto m = goodMapping (1); m[at] = b; return m; };
    auto shortened = goodMapping (1);
    shortened.erase (shortened.begin() + 30);
    auto longer = goodMapping (1);
    longer.insert (longer.begin() + 30, 0);

    const Case cases[] = {
        { "39 bytes", shortened },
        { "41 bytes", longer },
        { "other maker", with (1, (std::uint8_t) (LumoBuild::manufacturerId ^ 1)) },
        { "header byte 2", with (2, 0x04) },
        { "header byte 5", with (5, 0x4F) },
        { "channel byte 0x80", with (6, 0x80) },
        { "value byte 0xFF", with (21, 0xFF) },
        { "no end", with (39, 0x00) },
        { "mode 7", with (29, 7) },
    };

    for (const auto& c : cases)
    {
        const int before = device->rejectedCount();
        send (c.bytes);
        EXPECT_EQ (device->rejectedCount(), before + 1) << c.what;
    }
    EXPECT_EQ (device->acceptedCount(), 0);
    EXPECT_FALSE (device->lastMapping (1).has_value());
}

TEST_F (KDorn, PassesOtherSysExToItsHookAndIgnoresOtherMessages)
{
    std::vector<juce::MidiMessage> other;
    device->onOtherSysEx = [&] (const juce::MidiMessage& m) { other.push_back (m); };

    const std::vector<std::uint8_t> request { 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7 };
    send (request);
    send ({ 0x9F, 0x01, 0x00 });
    send (goodMapping (0));

    ASSERT_EQ (other.size(), 1u);
    EXPECT_EQ (other[0].getRawDataSize(), 8);
    EXPECT_EQ (device->acceptedCount(), 1);
    EXPECT_EQ (device->rejectedCount(), 0);
}

TEST_F (KDorn, ReadersAreSafeWhileMessagesArrive)
{
    std::atomic<bool> done { false };
    std::thread sender ([&] {
        auto port = MidiPorts::service().openOutput (juce::String ("K-Dorn"));
        for (int i = 0; i < 2000; ++i)
            port->sendMessageNow (messageOf (goodMapping (i % 7)));
        done = true;
    });

    int reads = 0;
    do // at least once, even when the sender is done first
    {
        for (int m = 0; m < 7; ++m)
        {
            if (auto mapping = device->lastMapping (m))
            {
                EXPECT_EQ ((*mapping)[29], m);
            }
        }
        ++reads;
    } while (! done);
    sender.join();
    EXPECT_EQ (device->acceptedCount(), 2000);
    EXPECT_GT (reads, 0);
}
