/*
 * Runs emulated units behind virtual MIDI ports and talks to them as a host does, checking port
 * names, answers, button messages, log lines and flash contents. Messages leave through an opened
 * output, and a unit's replies arrive in a MidiRecorder attached to an input. Tests either install
 * the units process-wide through VirtualDevices, with an Uninstall guard to clear them, or build
 * EmulatedUnits on a bus of their own. A complete firmware write follows one order: connect,
 * erase, blocks from 0, reset. Port indexes count from 0, while units and buttons count from 1.
 */
#include "devices/VirtualDevices.h"
#include "support/MidiRecorder.h"
#include "upgrade/UpgradeHistory.h"

#include <LumoBuildConfig.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace
{
    using Bytes = std::vector<int>;
    constexpr const char* kdornPort = "K-Dorn";


    /** Position of the `nth` (0-based) port named `name` in `names`, or -1. */
    int nthIndex (const juce::StringArray& names, const juce::String& name, int nth)
    {
        // The && counts nth down on matching names only. Looking for the A at nth 1 in { A, B, A
        // }, i = 0 matches and lowers nth to 0, B is passed over, and i = 2 is returned.
        for (int i = 0; i < names.size(); ++i)
            if (names[i] == name && nth-- == 0)
                return i;
        return -1;
    }

    // Takes ints so that shifted values and ids fit in a braced list without casts. Each must lie
    // in 0 to 255, since the copy to bytes keeps just the low eight bits.
    juce::MidiMessage messageOf (const Bytes& bytes)
    {
        const std::vector<std::uint8_t> raw (bytes.begin(), bytes.end());
        return juce::MidiMessage (raw.data(), (int) raw.size());
    }

    // Builds a mapping message: a 6-byte header, the channels, the values, then an 18-byte tail
    // holding type and mode. Callers pass eight channels and eight values, one pair per button,
    // which makes 40 bytes; any other count would shift type and mode to different offsets.
    // Channels are 0-based, so 4 means channel 5.
    Bytes mapping (int mode, int type, Bytes channels, Bytes values)
    {
        Bytes m { 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x4E, 0x4E };
        m.insert (m.end(), channels.begin(), channels.end());
        m.insert (m.end(), values.begin(), values.end());
        m.insert (m.end(), { type, 0, 0, 0, 0, 0, 0, mode, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7 });
        return m;
    }


    /** A host's side of one unit's boot loader, paced as a host must be. */
    struct BootHost
    {
        // Here nth counts among the boot loader ports alone, not among all ports or units. Either
        // port may come back null, so callers check both before sending.
        explicit BootHost (int nth)
        {
            auto& s = MidiPorts::service();
            input = s.openInput (nthIndex (s.getInputNames(), bootPort, nth), &recorder);
            output = s.openOutput (nthIndex (s.getOutputNames(), bootPort, nth));
            if (input != nullptr)
                input->start();
        }

        void nibbles (const Bytes& bytes)
        {
            for (size_t i = 0; i < bytes.size(); ++i)
            {
                // One byte travels as one note message, high nibble in the note and low nibble in
                // the velocity: 0x5A goes out as 9F 05 0A.
                output->sendMessageNow (messageOf ({ 0x9F, bytes[i] >> 4, bytes[i] & 0x0F }));
                // Pausing after every second message holds the rate to at most two per
                // millisecond, the rate at which the device's input buffer drains.
                if (i % 2 == 1)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        /** Sends a command packet after its lead-in; its answer note, or -1. */
        int command (int command, int parameter)
        {
            output->sendMessageNow (messageOf ({ 0x8F, 0x7F, 0x7F }));
            nibbles (bootLoaderPacket (command, { parameter }));
            const auto got = recorder.take (1);
            // Just the note is returned, so a reset answered with velocity 0x7F (restart needed)
            // reads as 0x02 too. No answer gives -1.
            return got.size() == 1 ? got[0][1] : -1;
        }

        // Writes one 512-byte block and returns the answer's note, or -1. Unlike a command, a
        // write packet has no lead-in. Its pacing alone takes over a quarter of a second.
        int block (int number)
        {
            Bytes rest { number, 0x00 };
            rest.insert (rest.end(), 512, 0x5A);
            nibbles (bootLoaderPacket (0x01, rest));
            const auto got = recorder.take (1);
            return got.size() == 1 ? got[0][1] : -1;
        }

        // Declared before input because members are destroyed in reverse order: the port that
        // calls back into the recorder must go first.
        MidiRecorder recorder;
        std::unique_ptr<MidiPorts::Input> input;
        std::unique_ptr<MidiPorts::Output> output;
    };

    // The stuck argument is the 1-based number of the unit that starts in its boot loader; 0 means
    // none.
    VirtualDevices::Setup fastSetup (int units, int stuck = 0)
    {
        VirtualDevices::Setup s;
        s.units = units;
        s.stuck = stuck;
        s.timing = BootLoaderDevice::Timing::fast();
        return s;
    }

    // Declared first in a test, so it is destroyed after the ports opened later, and it also runs
    // when a failed ASSERT returns early.
    struct Uninstall
    {
        ~Uninstall() { VirtualDevices::uninstall(); }
    };
} // namespace

TEST (EmulatedUnits, IdenticalUnitsHaveTheirOwnPortsOfOneName)
{
    Uninstall guard;
    ASSERT_TRUE (VirtualDevices::install (fastSetup (3)).wasOk());
    auto& s = MidiPorts::service();
    // The port layer tells them apart.
    EXPECT_EQ (s.getOutputNames(), juce::StringArray ({ "K-Dorn", "K-Dorn (2)", "K-Dorn (3)" }));
    EXPECT_EQ (s.getInputNames(), juce::StringArray ({ "K-Dorn", "K-Dorn (2)", "K-Dorn (3)" }));

    // A mapping sent to the second port reaches the second unit and no other.
    auto out = s.openOutput (1);
    ASSERT_NE (out, nullptr);
    // Port index 1 belongs to unit 2. The mapping is looked up below under the mode it was sent
    // with, 2.
    out->sendMessageNow (messageOf (mapping (2, 9, Bytes (8, 0), { 89, 88, 86, 95, 91, 92, 93, 94 })));
    EXPECT_FALSE (VirtualDevices::kdorn (1)->lastMapping (2).has_value());
    EXPECT_TRUE (VirtualDevices::kdorn (2)->lastMapping (2).has_value());
    EXPECT_FALSE (VirtualDevices::kdorn (3)->lastMapping (2).has_value());
    EXPECT_EQ (VirtualDevices::kdorn (4), nullptr);
}

TEST (EmulatedUnits, ASetupThatNamesAMissingUnitIsRefused)
{
    Uninstall guard;
    EXPECT_TRUE (VirtualDevices::install (fastSetup (2, 3)).failed());
    EXPECT_TRUE (VirtualDevices::install (fastSetup (0)).failed());
    auto s = fastSetup (2);
    // Unit 3 is asked to press button 1 in a setup of two units.
    s.presses.push_back ({ 3, 1, 0 });
    EXPECT_TRUE (VirtualDevices::install (s).failed());
    // A refused install must leave nothing behind, not even an empty bus.
    EXPECT_EQ (VirtualDevices::bus(), nullptr);
}

TEST (EmulatedUnits, AStuckUnitLeavesItsBootLoaderOnlyAfterAWholeWrite)
{
    Uninstall guard;
    ASSERT_TRUE (VirtualDevices::install (fastSetup (2, 2)).wasOk());
    auto& s = MidiPorts::service();
    EXPECT_EQ (s.getOutputNames(), juce::StringArray ({ kdornPort, bootPort }));
    EXPECT_EQ (s.getInputNames(), juce::StringArray ({ kdornPort, bootPort }));

    // Index 0 is the first boot loader port, which here belongs to unit 2, the stuck one.
    BootHost host (0);
    ASSERT_TRUE (host.input != nullptr && host.output != nullptr);

    // A lone reset, and a reset after an erase with nothing written, keep it in its boot loader.
    EXPECT_EQ (host.command (0x02, 0x00), 0x02);
    EXPECT_EQ (host.command (0x7F, 0x00), 0x7F);
    EXPECT_EQ (host.command (0x00, 0x70), 0x00);
    EXPECT_EQ (host.command (0x02, 0x00), 0x02);
    // This wait is meant to run out: the unit must stay attached for the whole 300 ms.
    EXPECT_FALSE (waitOffMessageThread ([] { return ! VirtualDevices::bootLoader (2)->isAttached(); }, 300));
    EXPECT_TRUE (VirtualDevices::bootLoader (2)->hasBrokenFirmware());

    // Connect, erase, blocks from 0, reset: it runs its new firmware.
    EXPECT_EQ (host.command (0x7F, 0x00), 0x7F);
    EXPECT_EQ (host.command (0x00, 0x70), 0x00);
    EXPECT_EQ (host.block (0), 0x01);
    EXPECT_EQ (host.block (1), 0x01);
    EXPECT_EQ (host.command (0x02, 0x00), 0x02);
    EXPECT_TRUE (waitOffMessageThread ([] { return VirtualDevices::kdorn (2)->isAttached(); }));
    EXPECT_FALSE (VirtualDevices::bootLoader (2)->isAttached());
    EXPECT_EQ (s.getOutputNames(), juce::StringArray ({ "K-Dorn", "K-Dorn (2)" }));
    // Two blocks of 512 bytes.
    EXPECT_EQ (VirtualDevices::bootLoader (2)->getFlash().size(), 1024u);
    EXPECT_TRUE (VirtualDevices::bootLoader (1)->getFlash().empty()); // the other unit was never touched
}

TEST (EmulatedUnits, APressSendsWhatTheButtonSendsUnderTheLastMapping)
{
    Uninstall guard;
    ASSERT_TRUE (VirtualDevices::install (fastSetup (2)).wasOk());
    auto& s = MidiPorts::service();
    MidiRecorder first, second;
    auto in1 = s.openInput (0, &first);
    auto in2 = s.openInput (1, &second);
    in1->start();
    in2->start();

    // Before any mapping: GTR's factory controllers on channel 1.
    EXPECT_TRUE (VirtualDevices::kdorn (2)->press (1));
    // The factory controllers do not follow button order: button 1 sends 23, while the scheduling
    // test below expects 24 from button 2 and 21 from button 4.
    EXPECT_EQ (second.take (1), (std::vector<Bytes> { { 0xB0, 23, 127 } }));

    // The mapping decides the kind of message: note on and off, controller, or program change.
    // Channel index 4 gives the low nibble of each status byte, as in 0x94, and 86 is the third
    // entry of the values sent.
    const struct
    {
        int mode, type;
        std::vector<Bytes> sent; // by button 3, on channel 5
    } cases[] = {
        { 2, 9, { { 0x94, 86, 127 }, { 0x84, 86, 0 } } },
        { 5, 11, { { 0xB4, 86, 127 } } },
        { 6, 12, { { 0xC4, 86 } } },
    };
    auto out = s.openOutput (1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        Bytes channels (8, 0);
        channels[2] = 4;
        out->sendMessageNow (messageOf (mapping (c.mode, c.type, channels, { 89, 88, 86, 95, 91, 92, 93, 94 })));
        EXPECT_TRUE (VirtualDevices::kdorn (2)->press (3));
        EXPECT_EQ (second.take (c.sent.size()), c.sent);
    }

    // The other unit never received a mapping, and sent nothing.
    EXPECT_TRUE (first.take (0).empty());
    // Buttons end at 8.
    EXPECT_FALSE (VirtualDevices::kdorn (2)->press (9));

    // A unit in its boot loader has no port to send on.
    VirtualDevices::kdorn (1)->detachPorts();
    EXPECT_FALSE (VirtualDevices::kdorn (1)->press (1));
}

TEST (EmulatedUnits, PressesAreScheduledFromTheCommandLine)
{
    using P = VirtualDevices::Press;
    // The accepted form is button@seconds with an optional unit and colon in front; the unit
    // defaults to 1. Signs, exponents and a missing leading digit are refused. The numbers in
    // invalid rows are placeholders that are not compared.
    const struct
    {
        const char* text;
        bool valid;
        int unit, button;
        double seconds;
    } cases[] = {
        { "3@2.5", true, 1, 3, 2.5 },
        { "2:8@0", true, 2, 8, 0 },
        { "1@10", true, 1, 1, 10 },
        { "9@1", false, 0, 0, 0 },
        { "0@1", false, 0, 0, 0 },
        { "1", false, 0, 0, 0 },
        { "1@", false, 0, 0, 0 },
        { "1@-1", false, 0, 0, 0 },
        { "1@1e3", false, 0, 0, 0 },
        { "1@.5", false, 0, 0, 0 },
        { "0:1@1", false, 0, 0, 0 },
        { ":1@1", false, 0, 0, 0 },
        { "1@1.2.3", false, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto p = P::parse (c.text);
        ASSERT_EQ (p.has_value(), c.valid);
        if (p)
        {
            EXPECT_EQ (p->unit, c.unit);
            EXPECT_EQ (p->button, c.button);
            EXPECT_DOUBLE_EQ (p->seconds, c.seconds);
        }
    }

    // Scheduled presses arrive from their unit, in time order.
    Uninstall guard;
    auto setup = fastSetup (2);
    // Listed out of time order on purpose: unit 1's button 4 is due at 1 s, before unit 2's button
    // 2 at 1.2 s.
    setup.presses = { *P::parse ("2:2@1.2"), *P::parse ("4@1") };
    ASSERT_TRUE (VirtualDevices::install (setup).wasOk());
    MidiRecorder first, second;
    auto in1 = MidiPorts::service().openInput (0, &first);
    auto in2 = MidiPorts::service().openInput (1, &second);
    in1->start();
    in2->start();
    EXPECT_EQ (first.take (1), (std::vector<Bytes> { { 0xB0, 21, 127 } }));
    EXPECT_EQ (second.take (1), (std::vector<Bytes> { { 0xB0, 24, 127 } }));
}

// The units as lumo emulate and lumo-gadget serve them: logged, pulled out mid-write at the block
// asked for, plugged back in with broken firmware, their flash handed over after the reset.
TEST (EmulatedUnits, APulledOutUnitComesBackInItsBootLoaderAndItsLogAndImageSayWhatHappened)
{
    MidiPorts::VirtualBus bus;
    VirtualDevices::Setup setup;
    setup.timing = BootLoaderDevice::Timing::fast();
    setup.pullOutAtBlock = 1;

    // The mutex, lines and image are captured by reference in the callbacks below, so they must be
    // declared before units and outlive it.
    std::mutex mutex;
    juce::StringArray lines;
    std::vector<std::uint8_t> image;
    VirtualDevices::EmulatedUnits units (bus, setup,
        [&] (int unit, const juce::String& line)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            lines.add (juce::String (unit) + ": " + line);
        },
        [&] (int, const std::vector<std::uint8_t>& flash)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            image = flash;
        });
    auto count = [&] (const juce::String& line)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) std::count (lines.begin(), lines.end(), "1: " + line);
    };
    // Waits until the line has been logged at least the given number of times. The log is not
    // cleared between rounds, so a repeated event needs a higher count.
    auto logged = [&] (const juce::String& line, int times = 1)
    {
        return waitOffMessageThread ([&] { return count (line) >= times; }, 10000);
    };

    MidiRecorder answers;
    std::unique_ptr<MidiPorts::Input> in;
    std::unique_ptr<MidiPorts::Output> out;
    auto open = [&]
    {
        MidiPorts::Service& ports = bus;
        in = ports.openInput (bootPort, &answers);
        out = ports.openOutput (bootPort);
        // A failed ASSERT inside a lambda returns from the lambda only, and the test carries on.
        ASSERT_TRUE (in != nullptr && out != nullptr);
        in->start();
    };
    auto send = [&] (const Bytes& nibbles, bool leadIn)
    {
        if (leadIn)
            out->sendMessageNow (messageOf ({ 0x8F, 0x7F, 0x7F }));
        for (size_t i = 0; i < nibbles.size(); ++i)
        {
            out->sendMessageNow (messageOf ({ 0x9F, nibbles[i] >> 4, nibbles[i] & 0x0F }));
            if (i % 2 == 1)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    };
    auto block = [] (int n, int fill)
    {
        Bytes rest { n, 0x00 };
        rest.insert (rest.end(), 512, fill);
        return bootLoaderPacket (0x01, rest);
    };
    auto startWrite = [&] (int round)
    {
        send (bootLoaderPacket (0x7F, { 0x00 }), true);
        send (bootLoaderPacket (0x00, { 0x70 }), true);
        send (block (0, 0xA1), false);
        // For round 2 this needs two such lines, because round 1's answer is still in the log.
        ASSERT_TRUE (logged ("sent 9F 01 00", round)); // the answer to block 0
    };

    // The unit restarts into its boot loader on request, as an upgrade starts.
    MidiPorts::Service& ports = bus;
    ports.openOutput (kdornPort)->sendMessageNow (messageOf ({ 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7 }));
    // The boot loader's port exists only once this is logged, so open() has to wait for it.
    ASSERT_TRUE (logged ("plugged in as \"Zelko firmware upgrade\""));
    open();
    startWrite (1);
    send (block (1, 0xB2), false);
    ASSERT_TRUE (logged ("pulled out at block 1"));
    EXPECT_TRUE (logged ("unplugged"));
    EXPECT_FALSE (units.bootLoader (1)->isAttached());
    EXPECT_TRUE (units.bootLoader (1)->hasBrokenFirmware());

    // Plugged back in, it is in its boot loader again; the same block is written this time.
    ASSERT_TRUE (units.replug (1));
    // A unit that is already plugged in cannot be plugged in again.
    EXPECT_FALSE (units.replug (1));
    EXPECT_TRUE (units.bootLoader (1)->isAttached());
    // The ports opened earlier went away with the unplugged unit, so new ones are needed.
    open();
    startWrite (2);
    send (block (1, 0xB2), false);
    send (bootLoaderPacket (0x02, { 0x00 }), true);
    std::vector<std::uint8_t> written (512, 0xA1);
    written.insert (written.end(), 512, 0xB2);
    ASSERT_TRUE (logged ("image 1024 bytes, sha256 " + zelko::UpgradeHistory::sha256Of (written.data(), written.size())));
    EXPECT_TRUE (waitOffMessageThread ([&] { return units.kdorn (1)->isAttached(); }, 10000));

    // Held to the end of the test, so count() and logged(), which take the same non-recursive
    // mutex, must not be called below. Being declared last, it is released before units is
    // destroyed.
    const std::lock_guard<std::mutex> lock (mutex);
    ASSERT_EQ (image.size(), 1024u);
    EXPECT_EQ (image[0], 0xA1);
    EXPECT_EQ (image[1023], 0xB2);
    EXPECT_TRUE (lines.contains ("1: upgrade-mode request: restarting into the boot loader"));
    EXPECT_TRUE (lines.contains ("1: erased (code 70)"));
    EXPECT_TRUE (lines.contains ("1: block 0 written"));
    // A packet starts with 0x55 bytes, and each splits into the nibbles 05 05.
    EXPECT_TRUE (lines.contains ("1: received 9F 05 05"));
    EXPECT_TRUE (lines.contains ("1: plugged in as \"K-Dorn\""));
}
