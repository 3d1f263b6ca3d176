// The hosts that serve the emulated units on the system's buses, without the system: the wire's
// bytes made whole, and the host thread that hands them to the devices.

#include "hosts/MidiStream.h"
#include "hosts/PollingHost.h"
#include "devices/EmulatedUnits.h"
#include "support/Waits.h"

#include <LumoBuildConfig.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
    using Bytes = std::vector<int>;

    /** What comes out of the stream for `pieces` fed one after another. */
    std::vector<Bytes> through (const std::vector<Bytes>& pieces)
    {
        // One stream takes all the pieces, so a message left unfinished by one feed() can be
        // completed by the next. Each call of through() starts with a new stream, so no status or
        // half-read message leaks from one case into another.
        Hosts::MidiStream stream;
        std::vector<Bytes> out;
        for (const auto& piece : pieces)
        {
            // Bytes holds ints, while feed() takes raw bytes, so each piece is narrowed first. The
            // callback copies a message's bytes out as a separate entry, which lets the
            // expectations check message boundaries as well as content.
            const std::vector<std::uint8_t> raw (piece.begin(), piece.end());
            stream.feed (raw.data(), raw.size(), [&out] (const juce::MidiMessage& m)
                         { out.push_back ({ m.getRawData(), m.getRawData() + m.getRawDataSize() }); });
        }
        return out;
    }
} // namespace

// Each case runs its pieces through a fresh stream and compares the complete list of messages, so
// an extra, missing or reordered message fails as surely as a wrong byte.
TEST (MidiStream, ReassemblesWhatTheWireCutsAndDropsWhatNoDeviceTakes)
{
    struct Case
    {
        const char* what;
        // Each inner list is one feed() call; where the lists are split is where the wire cuts.
        std::vector<Bytes> pieces;
        // One inner list per message, in the order the stream hands them out. A real-time byte is
        // handed out at once, so the F8 inside F0 01 F8 02 F7 is listed before the message that
        // surrounds it.
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        { "a System Exclusive message in the sequencer's pieces leaves whole",
          { { 0xF0, 0x7D, 0x03 }, { 0x00, 0x4E }, { 0x4E, 0xF7 } }, { { 0xF0, 0x7D, 0x03, 0x00, 0x4E, 0x4E, 0xF7 } } },
        { "a note split between reads",
          { { 0x9F, 0x05 }, { 0x0A } }, { { 0x9F, 0x05, 0x0A } } },
        { "running status is expanded; velocity 0 stays a note on",
          { { 0x9F, 0x01, 0x00, 0x02, 0x00 } }, { { 0x9F, 0x01, 0x00 }, { 0x9F, 0x02, 0x00 } } },
        { "two-byte messages",
          { { 0xC3, 0x05, 0xD0, 0x40 } }, { { 0xC3, 0x05 }, { 0xD0, 0x40 } } },
        { "real time inside a message passes on its own, the message stays whole",
          { { 0xF0, 0x01, 0xF8, 0x02, 0xF7, 0x9F, 0xFE, 0x01, 0x02 } },
          { { 0xF8 }, { 0xF0, 0x01, 0x02, 0xF7 }, { 0xFE }, { 0x9F, 0x01, 0x02 } } },
        { "a status that cuts a System Exclusive message short drops it and counts",
          { { 0xF0, 0x01, 0x02, 0x8F, 0x7F, 0x7F } }, { { 0x8F, 0x7F, 0x7F } } },
        { "data with no status, a stray F7 and undefined bytes go nowhere",
          { { 0x01, 0x02, 0xF7, 0xF4, 0x05, 0xF9, 0xB0, 0x07, 0x64 } }, { { 0xB0, 0x07, 0x64 } } },
        { "a common message cancels running status",
          { { 0x90, 0x3C, 0x40, 0xF3, 0x01, 0x3C, 0x40 } }, { { 0x90, 0x3C, 0x40 }, { 0xF3, 0x01 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (through (c.pieces), c.expected);
    }

    // Larger than any device takes: dropped whole, and the next message is read as usual.
    Bytes huge { 0xF0 };
    // With F0 in front and F7 behind, the message is maxSysex + 12 bytes long. The data alone
    // exceeds the limit by ten, so the result does not depend on whether the frame bytes are
    // counted.
    huge.insert (huge.end(), Hosts::MidiStream::maxSysex + 10, 0x11);
    huge.push_back (0xF7);
    EXPECT_EQ (through ({ huge, { 0xF0, 0x01, 0xF7 } }), (std::vector<Bytes> { { 0xF0, 0x01, 0xF7 } }));
}

//==============================================================================
// The units on a host of the PollingHost kind, as lumo-gadget serves them, with pipes in the
// place of the gadget's raw MIDI devices: bytes cut anywhere reach the device whole, what it
// sends leaves as bytes, a restart is one port pair going and another coming.
namespace
{
    // Each attach() creates an Ends with two pipes, one per direction. The host thread reads the
    // device's side in readable(), while the test plays the program through send() and received().
    // Entries are never removed before the destructor: an id is a position in the list plus one,
    // and readable() uses an entry after letting go of the lock.
    class PipeHost : public Hosts::PollingHost
    {
    public:
        struct Ends
        {
            juce::String name;
            // Index 0 is the read end and index 1 the write end, as pipe2() fills them. send()
            // writes toDevice[1] and readable() reads toDevice[0]; deliver() writes fromDevice[1]
            // and received() reads fromDevice[0].
            int toDevice[2] = { -1, -1 }, fromDevice[2] = { -1, -1 };
            Receiver fromProgram;
            // Kept per port pair, so half a message from one pair is never completed with bytes
            // from another.
            Hosts::MidiStream stream;
            // Everything read from fromDevice so far. Reading empties the pipe, so without this a
            // second received() would miss what the first one saw.
            std::vector<std::uint8_t> sent;
            // Atomic because readable() tests it without holding the mutex, while detach() may
            // clear it.
            std::atomic<bool> attached { true };
        };

        ~PipeHost() override
        {
            // The host thread must have ended before the descriptors are closed and the members it
            // uses are destroyed, so this has to come first.
            stop();
            for (auto& e : ends)
                for (int fd : { e->toDevice[0], e->toDevice[1], e->fromDevice[0], e->fromDevice[1] })
                    close (fd);
        }

        int attach (const juce::String& name, Receiver fromProgram, bool, bool) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            auto e = std::make_unique<Ends>();
            e->name = name;
            e->fromProgram = std::move (fromProgram);
            // Non-blocking, because readable() and received() read until nothing is left: on an
            // empty pipe read() then returns -1 and ends the loop. A blocking read would hang
            // there, in received() with the mutex held.
            EXPECT_EQ (pipe2 (e->toDevice, O_NONBLOCK), 0);
            EXPECT_EQ (pipe2 (e->fromDevice, O_NONBLOCK), 0);
            ends.push_back (std::move (e));
            // Called once the new pair is in the list, so that a descriptors() call made from now
            // on includes it.
            wake();
            // The id is the position counted from 1: the first device gets 1 and is found at
            // ends[0].
            return (int) ends.size();
        }

        void detach (int id) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Only the flag changes. The pipes stay open and the entry stays in place, so later
            // ids remain right and received() can still return what this device sent.
            ends[(size_t) id - 1]->attached = false;
        }

        /** The program's side: writes to the latest port pair of that name; false when none is attached. */
        bool send (const juce::String& name, const std::vector<std::uint8_t>& bytes)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Searched from the newest back, so a device attached again under the same name is
            // found before its predecessors. A short or failed write also gives false.
            for (auto it = ends.rbegin(); it != ends.rend(); ++it)
                if ((*it)->name == name && (*it)->attached)
                    return write ((*it)->toDevice[1], bytes.data(), bytes.size()) == (ssize_t) bytes.size();
            return false;
        }

        /** What the devices of that name sent so far. */
        std::vector<std::uint8_t> received (const juce::String& name)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            std::vector<std::uint8_t> all;
            // Every pair is drained into its own sent list, but only those of the given name are
            // returned, detached ones included. The result is cumulative: a repeated call returns
            // the earlier bytes again, followed by any new ones.
            for (auto& e : ends)
            {
                std::uint8_t b[256];
                ssize_t n;
                while ((n = read (e->fromDevice[0], b, sizeof b)) > 0)
                    e->sent.insert (e->sent.end(), b, b + n);
                if (e->name == name)
                    all.insert (all.end(), e->sent.begin(), e->sent.end());
            }
            return all;
        }

        int attachedCount (const juce::String& name)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return (int) std::count_if (ends.begin(), ends.end(), [&] (auto& e) { return e->name == name && e->attached; });
        }

    protected:
        // Built anew on each call, so a detached pair is no longer polled and a new one is picked
        // up.
        std::vector<pollfd> descriptors() override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            std::vector<pollfd> fds;
            for (auto& e : ends)
                if (e->attached)
                    fds.push_back ({ e->toDevice[0], POLLIN, 0 });
            return fds;
        }

        // The list of polled descriptors is not used: every pair is tried, and one with nothing to
        // read costs a single failed read().
        void readable (const std::vector<pollfd>&) override
        {
            // The device is handed what arrived without the lock: it may detach or attach meanwhile.
            for (size_t i = 0;; ++i)
            {
                // The size is checked again for each index because a device may attach another
                // while handling a message. That can reallocate the vector, but the Ends
                // themselves are held by pointer and do not move, so e stays valid without the
                // lock.
                Ends* e = nullptr;
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    if (i >= ends.size())
                        return;
                    e = ends[i].get();
                }
                std::uint8_t b[7]; // small reads: messages come in pieces
                ssize_t n;
                // attached is tested for each message, not once per read: a device that detaches
                // while handling one message gets none of those behind it. The bytes are still
                // drained.
                while ((n = read (e->toDevice[0], b, sizeof b)) > 0)
                    e->stream.feed (b, (size_t) n, [&] (const juce::MidiMessage& m) { if (e->attached) e->fromProgram (m); });
            }
        }

        // A message for a device already detached is dropped silently; otherwise the whole message
        // must fit into the pipe in one write.
        void deliver (int id, const juce::MidiMessage& m) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            auto& e = *ends[(size_t) id - 1];
            if (e.attached)
                EXPECT_EQ (write (e.fromDevice[1], m.getRawData(), (size_t) m.getRawDataSize()), (ssize_t) m.getRawDataSize());
        }

    private:
        std::mutex mutex;
        std::vector<std::unique_ptr<Ends>> ends;
    };
} // namespace

// Follows one unit through a mapping, a button press and a restart, then compares its whole log.
// The steps build on each other, hence the ASSERTs on those that later ones need.
TEST (PollingHost, UnitsGetWholeMessagesFromPiecesSendBytesAndRestartAsAnotherPortPair)
{
    PipeHost host;
    VirtualDevices::Setup setup;
    setup.timing = BootLoaderDevice::Timing::fast();
    std::mutex mutex;
    juce::StringArray lines;
    // Declared after host, mutex and lines, which it refers to, so it is destroyed before them.
    // The mutex is needed because lines can be logged from the host thread as well as from this
    // one.
    VirtualDevices::EmulatedUnits units (host, setup, [&] (int unit, const juce::String& line)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lines.add (juce::String (unit) + ": " + line);
    });
    host.start();

    // Read seven bytes at a time, the mapping message arrives in six pieces.
    std::vector<std::uint8_t> mapping { 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x4E, 0x4E };
    // The parts add up to the 40 bytes checked below: 6 of header, 8 zeros, 9 values, 16 zeros and
    // the closing F7.
    mapping.insert (mapping.end(), 8, 0x00);
    mapping.insert (mapping.end(), { 0x17, 0x18, 0x14, 0x15, 0x10, 0x11, 0x12, 0x13, 0x0B });
    mapping.insert (mapping.end(), 16, 0x00);
    mapping.push_back (0xF7);
    ASSERT_EQ (mapping.size(), 40u);
    ASSERT_TRUE (host.send ("K-Dorn", mapping));
    ASSERT_TRUE (waitOffMessageThread ([&] { return units.kdorn (1)->lastMapping (0).has_value(); }, 10000));
    EXPECT_EQ (units.kdorn (1)->rejectedCount(), 0);

    ASSERT_TRUE (units.kdorn (1)->press (2));
    // Waits for at least three bytes, not exactly three, so that surplus bytes end the wait and
    // fail the comparison instead of running into the deadline.
    ASSERT_TRUE (waitOffMessageThread ([&] { return host.received ("K-Dorn").size() >= 3; }, 10000));
    // 0x18 is the second value of the row that starts with 0x17 in the mapping, so button 2 sends
    // what was just received.
    EXPECT_EQ (host.received ("K-Dorn"), (std::vector<std::uint8_t> { 0xB0, 0x18, 0x7F }));

    ASSERT_TRUE (host.send ("K-Dorn", { 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7 }));
    EXPECT_TRUE (waitOffMessageThread ([&] { return host.attachedCount ("Zelko firmware upgrade") == 1; }, 10000));
    // Needs no wait of its own: the unit unplugs before it plugs in under the new name, as the log
    // below shows.
    EXPECT_EQ (host.attachedCount ("K-Dorn"), 0);

    host.stop(); // the units go on this thread
    // Declared after units, so it is released before units is destroyed, and a line logged during
    // that destruction can still take the mutex.
    const std::lock_guard<std::mutex> lock (mutex);
    // toHexString() gives lower case without leading zeros, whereas the log has two upper-case
    // digits: 0x0A would come as "a" and has to become "0A".
    const juce::String request = "F0 " + juce::String::toHexString (LumoBuild::manufacturerId).toUpperCase().paddedLeft ('0', 2)
                                 + " 03 00 55 55 7F F7";
    const std::vector<juce::String> expected { "1: plugged in as \"K-Dorn\"",
                                               "1: received " + VirtualDevices::EmulatedUnits::hex (mapping.data(), 40),
                                               "1: kept the mapping of mode 0",
                                               "1: button 2 pressed",
                                               "1: sent B0 18 7F",
                                               "1: received " + request,
                                               "1: upgrade-mode request: restarting into the boot loader",
                                               "1: unplugged",
                                               "1: plugged in as \"Zelko firmware upgrade\"" };
    // The whole log in order, so a rejected message, a second press or a restart in the wrong
    // order would show up here too.
    EXPECT_EQ (std::vector<juce::String> (lines.begin(), lines.end()), expected);
}
