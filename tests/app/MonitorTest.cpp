// The MIDI monitor's core: a message in words, and the store between the MIDI thread and the lines.

#include "app/MonitorStore.h"
#include "app/MonitorWords.h"
#include "GtrAssignment.h"
#include "language/Language.h"

#include "support/ScratchFolder.h"

#include <LumoBuildConfig.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
    using presses::Bytes;
    using presses::gtr;

    // `shown` is the assignment a message is matched against to name its button; with the default
    // null no button is named.
    MonitorWords::Words words (const Bytes& b, const Presses::Assignment* shown = nullptr)
    {
        return MonitorWords::describe (b.data(), (int) b.size(), shown);
    }

    /** A mapping message of mode "CC" as the wire carries it, written out here. */
    Bytes ccMapping()
    {
        // The positions matter to the tests that alter single bytes: 0 to 5 are the header, 6 to
        // 13 the channels counted from 0, 14 to 21 the values, 22 the message type, 23 and 24 the
        // two options, 29 the mode number.
        Bytes m { 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x4E, 0x4E };
        for (int i = 0; i < 8; ++i) m.push_back (0);
        for (int v : { 23, 24, 20, 21, 16, 17, 18, 19 }) m.push_back ((std::uint8_t) v);
        m.insert (m.end(), { 11, 0x55, 1, 0, 0, 0, 0, 5 });
        // Pads bytes 30 to 38 with zeros, so that the end byte lands at index 39 and the message
        // is 40 bytes long.
        m.resize (39, 0);
        m.push_back (0xF7);
        return m;
    }

    /** A command packet as the boot loader reads it: ten 0x55, the header, command, parameter, sum. */
    Bytes commandPacket (std::uint8_t command, std::uint8_t parameter)
    {
        Bytes p (10, 0x55);
        p.insert (p.end(), { LumoBuild::manufacturerId, 0x03, 0x00, 0x49, command, parameter });
        std::uint8_t sum = 0;
        // The sum runs over all 16 bytes before it, the ten 0x55 included, and keeps the low 8
        // bits: those ten alone add up to 850, which leaves 82.
        for (auto b : p) sum = (std::uint8_t) (sum + b);
        p.push_back (sum);
        return p;
    }

    // Each packet byte becomes one Note On on channel 16, with the high half as the note and the
    // low half as the velocity, since MIDI data bytes cannot exceed 0x7F. For example 0x7F travels
    // as 9F 07 0F, and a 17-byte packet takes 17 notes.
    std::vector<Bytes> asNibbleNotes (const Bytes& packet)
    {
        std::vector<Bytes> notes;
        for (auto b : packet)
            notes.push_back ({ 0x9F, (std::uint8_t) (b >> 4), (std::uint8_t) (b & 0x0F) });
        return notes;
    }
} // namespace

// A button of 0 in the table means that none may be named. Controller 20 is the third value of the
// assignment, hence button 3, but only on channel 1; the value sent plays no part, so 127 and 0
// both match. Pitch bend is the 14-bit number less 8192: 0 and 64 give 64 * 128 - 8192 = 0. Song
// position has no such offset: 1 + 1 * 128 = 129.
TEST (MonitorWords, EachKindOfMessageInWordsWithTheButtonThatSendsIt)
{
    const auto shown = gtr();
    struct Case { Bytes bytes; const char* message; int button; };
    const Case cases[] = {
        { { 0xB0, 20, 127 }, "CC 20, value 127, channel 1", 3 },
        { { 0xB0, 20, 0 }, "CC 20, value 0, channel 1", 3 },
        { { 0xB1, 20, 127 }, "CC 20, value 127, channel 2", 0 },
        { { 0xB0, 7, 100 }, "CC 7 (Volume*(GM)), value 100, channel 1", 0 },
        { { 0x9F, 60, 100 }, "Note On 60 (C(4)), velocity 100, channel 16", 0 },
        { { 0x90, 61, 0 }, "Note On 61 (C#(4)), velocity 0 (a release), channel 1", 0 },
        { { 0x80, 0, 64 }, "Note Off 0 (C(-1)), velocity 64, channel 1", 0 },
        { { 0xA2, 127, 5 }, "Key Pressure 127 (G(9)), pressure 5, channel 3", 0 },
        { { 0xC0, 5 }, "Program 5, channel 1", 0 },
        { { 0xD0, 9 }, "Channel Pressure 9, channel 1", 0 },
        { { 0xE0, 0, 64 }, "Pitch Bend 0, channel 1", 0 },
        { { 0xE0, 0x7F, 0x7F }, "Pitch Bend 8191, channel 1", 0 },
        { { 0xF2, 1, 1 }, "Song Position 129", 0 },
        { { 0xF8 }, "Clock", 0 },
        { { 0xFE }, "Active Sensing", 0 },
        { { 0xF4 }, "undefined status 0xF4", 0 },
    };
    for (const auto& c : cases)
    {
        const auto w = words (c.bytes, &shown);
        EXPECT_EQ (w.message, c.message);
        EXPECT_EQ (w.button.value_or (0), c.button) << c.message;
        EXPECT_FALSE (w.malformed) << c.message;
        EXPECT_EQ (w.sysexLength, 0);
    }

    // A note button's press and release both name it; a program change names its button too.
    Presses::Assignment notes = shown;
    // The message type decides which kind of message the same eight numbers stand for: 9 makes
    // them notes, 12 programs. So note 21, the fourth value, is button 4 and program 19, the
    // eighth, is button 8.
    notes.type = 9;
    EXPECT_EQ (words ({ 0x90, 21, 127 }, &notes).button, 4);
    EXPECT_EQ (words ({ 0x80, 21, 0 }, &notes).button, 4);
    notes.type = 12;
    EXPECT_EQ (words ({ 0xC0, 19 }, &notes).button, 8);
    EXPECT_FALSE (words ({ 0xB0, 20, 127 }, nullptr).button.has_value());
}

// The assignment is passed on purpose: B0 with 20 would name button 3 if the message had its
// proper length, so the missing button shows that malformed bytes are turned away before matching.
TEST (MonitorWords, AMalformedMessageIsShownAsWhatItIsAndNeverMatched)
{
    const auto shown = gtr();
    const std::pair<Bytes, const char*> cases[] = {
        { { 0x14, 0x7F }, "malformed: no status byte, 14 7F" },
        { { 0xB0, 20 }, "malformed: 2 bytes after status 0xB0, which takes 3" },
        { { 0xB0, 20, 127, 1 }, "malformed: 4 bytes after status 0xB0, which takes 3" },
        { { 0xB0, 0x94, 127 }, "malformed: data byte 1 is 0x94, above 0x7F" },
        { { 0xF7 }, "malformed: an end of System Exclusive alone" },
        { { 0xF0, 0x7D, 0x01 }, "malformed: System Exclusive of 3 bytes without its end byte F7" },
        { { 0xF0, 0x7D, 0x80, 0xF7 }, "malformed: System Exclusive with byte 2 0x80, above 0x7F" },
        { {}, "malformed: an empty message" },
    };
    for (const auto& [bytes, text] : cases)
    {
        const auto w = words (bytes, &shown);
        EXPECT_EQ (w.message, text);
        EXPECT_TRUE (w.malformed) << text;
        EXPECT_FALSE (w.button.has_value()) << text;
    }
}

TEST (MonitorWords, SystemExclusiveHasItsLengthAndWhatItIs)
{
    const auto mapping = ccMapping();
    auto w = words (mapping);
    EXPECT_EQ (w.message, "System Exclusive, 40 bytes");
    EXPECT_EQ (w.sysexLength, 40);
    EXPECT_EQ (w.sysexKind, "a mapping message of mode \"CC\" (Toggle, Slave)");
    EXPECT_FALSE (w.malformed);

    // Each variant changes one byte of a good message, so the words must point at that byte. Here
    // the message has the right length and end, yet a reserved byte that is not zero makes it
    // malformed.
    auto reserved = mapping;
    reserved[30] = 1;
    w = words (reserved);
    EXPECT_EQ (w.sysexKind, "a malformed mapping message: reserved byte 30 is 0x01");
    EXPECT_TRUE (w.malformed);
    auto wrongType = mapping;
    // Type 9 is valid in itself but does not belong to mode number 5, whose type is 11: the two
    // bytes are checked against each other.
    wrongType[22] = 9;
    EXPECT_EQ (words (wrongType).sysexKind, "a malformed mapping message: message type 9 for mode number 5");

    const auto id = LumoBuild::manufacturerId;
    // The boot-loader number in the words agrees with bytes 3 and 4 read as 7-bit halves, high one
    // first: 0 and 0x55 give 85, and in the next request 1 and 0x30 give 128 + 48 = 176.
    EXPECT_EQ (words ({ 0xF0, id, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7 }).sysexKind, "the upgrade-mode request for boot loader 85");
    EXPECT_EQ (words ({ 0xF0, id, 0x03, 0x01, 0x30, 0x00, 0x7F, 0x7F, 0xF7 }).sysexKind, "the upgrade-mode request for boot loader 176");
    EXPECT_EQ (words ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }).sysexKind, "a universal message");
    EXPECT_EQ (words ({ 0xF0, 0x41, 0x10, 0xF7 }).sysexKind, "unknown, manufacturer 0x41");

    // The manufacturer byte comes from the build configuration, so the expected text is put
    // together from it, padded to two digits and in capitals as hex writes it.
    EXPECT_EQ (MonitorWords::hex (mapping.data(), 6), "F0 " + juce::String::toHexString (id).paddedLeft ('0', 2).toUpperCase() + " 03 00 4E 4E");
}

TEST (MonitorWords, NibbleNotesMakeABootLoaderPacketWhenWhole)
{
    MonitorWords::PacketAssembler packets;
    // take returns an empty string until a note completes a packet. Only the other answers are
    // collected, so a list with one entry proves that the packet was named once, at its end, and
    // not at an earlier note.
    auto feed = [&packets] (const Bytes& packet)
    {
        juce::StringArray said;
        for (const auto& n : asNibbleNotes (packet))
            if (const auto s = packets.take (n.data(), (int) n.size()); s.isNotEmpty())
                said.add (s);
        return said;
    };
    // A lead-in goes ahead of a command packet.
    const Bytes leadIn { 0x8F, 0x7F, 0x7F };
    // The lead-in is a Note Off, not one of the packet's notes: it says nothing itself and must
    // not upset the packet that follows.
    EXPECT_TRUE (packets.take (leadIn.data(), 3).isEmpty());
    EXPECT_EQ (feed (commandPacket (0x7F, 0)), juce::StringArray ("a boot-loader packet: the connect command, 17 bytes"));
    EXPECT_EQ (feed (commandPacket (0x00, 0x70)), juce::StringArray ("a boot-loader packet: the erase command, 17 bytes"));

    auto broken = commandPacket (0x02, 0);
    // Flipping the lowest bit of the last byte spoils the sum but not the length, so the packet is
    // still named, with a remark about its checksum.
    broken.back() ^= 1;
    EXPECT_EQ (feed (broken), juce::StringArray ("a boot-loader packet: the reset command, 17 bytes, its checksum wrong"));

    // A write packet: 530 bytes, its block number after the command.
    Bytes write (10, 0x55);
    write.insert (write.end(), { LumoBuild::manufacturerId, 0x03, 0x00, 0x49, 0x01, 3, 0 });
    // 17 bytes are in place by now; the resize adds 512 bytes of 0x0A, and the checksum then
    // brings the total to 530.
    write.resize (529, 0x0A);
    std::uint8_t sum = 0;
    for (auto b : write) sum = (std::uint8_t) (sum + b);
    write.push_back (sum);
    EXPECT_EQ (feed (write), juce::StringArray ("a boot-loader packet: block 3 to write, 530 bytes"));

    // Another message in the middle breaks a packet: its rest names nothing.
    const auto connect = asNibbleNotes (commandPacket (0x7F, 0));
    // Eight notes carry eight of the ten 0x55. After the clock only two of them are left ahead of
    // the header, too few to start a packet, so the remaining nine notes must stay without an
    // answer.
    for (size_t i = 0; i < 8; ++i)
        packets.take (connect[i].data(), 3);
    const Bytes clock { 0xF8 };
    packets.take (clock.data(), 1);
    for (size_t i = 8; i < connect.size(); ++i)
        EXPECT_TRUE (packets.take (connect[i].data(), 3).isEmpty());
}

// describe takes no language argument: it uses the one in force for the whole program. The ASSERT
// stops the test at once if German cannot be chosen, because every later comparison would then
// fail for that reason.
TEST (MonitorWords, TheWordsFollowTheLanguage)
{
    ASSERT_EQ (Language::use ("de", "test"), "de");
    const auto shown = gtr();
    const Bytes cc { 0xB0, 20, 127 };
    EXPECT_EQ (words (cc, &shown).message, "CC 20, Wert 127, Kanal 1");
    EXPECT_EQ (words (ccMapping()).sysexKind, "eine Zuordnungsnachricht des Modus „CC“ (Schalter, Slave)");
    // Back to English, since the language outlives this test and other tests in the program
    // compare English words.
    Language::use ("en", "test");
}

//==============================================================================
namespace
{
    // Cycles through controllers 16 to 23, so a line can be told from its neighbours: press 0 is
    // 16, press 3 is 19 and press 8 is 16 again.
    std::uint8_t pressOf (int i) { return (std::uint8_t) (16 + i % 8); }

    // Only pushes: nothing reaches the lines of the store until the caller drains it.
    void pushPresses (MonitorStore& store, int count, double seconds = 1.0)
    {
        for (int i = 0; i < count; ++i)
        {
            const std::uint8_t m[] { 0xB0, pressOf (i), 127 };
            store.push (MonitorStore::Direction::in, "K-Dorn", m, 3, seconds);
        }
    }
} // namespace

TEST (MonitorStore, KeepsTheLastTenThousandLines)
{
    MonitorStore store;
    const auto shown = gtr();
    store.setShown (&shown);
    for (int i = 0; i < 10050; ++i)
    {
        const std::uint8_t m[] { 0xB0, (std::uint8_t) (i % 128), 127 };
        store.push (MonitorStore::Direction::in, "K-Dorn", m, 3, i / 1000.0);
        // Draining after each 1000 pushes keeps the ring from filling up. Without it messages
        // could be dropped, and the test would no longer be about the limit on lines.
        if (i % 1000 == 999)
            store.drain();
    }
    store.drain();
    ASSERT_EQ (store.size(), MonitorStore::maxLines);
    EXPECT_EQ (store.linesAdded(), 10050u);
    EXPECT_EQ (store.messagesDropped(), 0u);
    // The oldest 50 of the 10050 lines are gone, so the first one left is message 50, at 0.050 s.
    // The last is message 10049, whose controller is 10049 % 128 = 65, or 41 in hex. linesAdded
    // still counts the lines that have gone.
    EXPECT_EQ (store[0].text (false), "0.050\tIN\tK-Dorn\tCC 50, value 127, channel 1\t");
    EXPECT_EQ (store[store.size() - 1].text (true), "10.049\tIN\tK-Dorn\tCC 65 (Portamento(Gs)), value 127, channel 1\t\tB0 41 7F");

    const std::uint8_t press[] { 0xB0, 20, 127 };
    // Controller 20 is in the shown assignment, so this line fills the button column that is empty
    // in the two lines above.
    store.push (MonitorStore::Direction::out, "K-Dorn (2)", press, 3, 11.0);
    store.drain();
    EXPECT_EQ (store[store.size() - 1].text (false), "11.000\tOUT\tK-Dorn (2)\tCC 20, value 127, channel 1\tbutton 3");
}

TEST (MonitorStore, AFullRingDropsWithALineSayingHowManyAndLosesNoCount)
{
    MonitorStore store;
    // No drain happens between the pushes, so exactly the last 25 find the ring full.
    pushPresses (store, (int) MonitorStore::ringSize + 25);
    store.drain();
    EXPECT_EQ (store.messagesTaken(), MonitorStore::ringSize);
    EXPECT_EQ (store.messagesDropped(), 25u);
    // One line more than the ring holds: the dropped messages share a single note, which comes
    // after the messages that were taken.
    ASSERT_EQ (store.size(), MonitorStore::ringSize + 1);
    EXPECT_TRUE (store[store.size() - 1].isNote());
    EXPECT_EQ (store[store.size() - 1].words.message, "25 messages dropped: they came faster than the monitor takes them");

    // The ring takes messages again once drained, and the count goes on.
    pushPresses (store, 3);
    store.drain();
    EXPECT_EQ (store.messagesTaken(), MonitorStore::ringSize + 3);
    EXPECT_EQ (store.messagesDropped(), 25u);
    // The last line is a message again, so the earlier drop is not reported a second time once the
    // ring has room.
    EXPECT_FALSE (store[store.size() - 1].isNote());
}

// The writers may outrun the reader, so drops are allowed here. What must hold is that each of the
// 2 * 20000 messages is counted once, either as taken or as dropped.
TEST (MonitorStore, WritersOnTwoThreadsAgainstADrainingReaderLoseNothing)
{
    MonitorStore store;
    std::atomic<bool> go { false };
    // Both threads wait for `go`, so that neither can finish its pushes before the other has
    // started.
    auto writer = [&store, &go] (MonitorStore::Direction d)
    {
        while (! go) std::this_thread::yield();
        for (int i = 0; i < 20000; ++i)
        {
            const std::uint8_t m[] { 0xB0, pressOf (i), 127 };
            store.push (d, "K-Dorn", m, 3);
        }
    };
    std::atomic<int> done { 0 };
    auto counted = [&] (MonitorStore::Direction d) { writer (d); ++done; };
    std::thread in (counted, MonitorStore::Direction::in), out (counted, MonitorStore::Direction::out);
    go = true;
    // This thread is the only reader, and it drains while the writers push. `done` goes up only
    // after a writer's last push, so the loop covers the whole time of writing.
    while (done < 2)
    {
        store.drain();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    in.join();
    out.join();
    // Messages pushed after the loop's last drain are still in the ring; without this call they
    // would be in neither count.
    store.drain();
    EXPECT_EQ (store.messagesTaken() + store.messagesDropped(), 40000u);
}

TEST (MonitorStore, PauseCountsWhatCameAndClearEmpties)
{
    MonitorStore store;
    pushPresses (store, 3);
    store.drain();
    store.setPaused (true);
    pushPresses (store, 5);
    // Draining while paused empties the ring without adding lines: the five messages are only
    // counted, and the size stays at 3.
    store.drain();
    EXPECT_EQ (store.size(), 3u);
    store.setPaused (false);
    // Ending the pause adds the note at once, without another drain. This is an ASSERT because the
    // next line reads index 3, which exists only if the note was added.
    ASSERT_EQ (store.size(), 4u);
    EXPECT_EQ (store[3].words.message, "5 messages came while paused");

    store.clear();
    EXPECT_EQ (store.size(), 0u);
    // Clearing resets the count of messages as well as the lines.
    EXPECT_EQ (store.messagesTaken(), 0u);
}

TEST (MonitorStore, CopiesChosenLinesAndSavesOrSaysWhyNot)
{
    MonitorStore store;
    pushPresses (store, 4, 2.5);
    store.drain();
    EXPECT_EQ (store.copy ({ 1, 3, 99 }, true), "2.500\tIN\tK-Dorn\tCC 17 (Gp Control #2), value 127, channel 1\t\tB0 11 7F\n"
                                                 "2.500\tIN\tK-Dorn\tCC 19 (Gp Control #4), value 127, channel 1\t\tB0 13 7F\n");

    const auto folder = makeScratchFolder ("monitor");
    const auto file = folder.getChildFile ("monitor.txt");
    ASSERT_TRUE (store.save (file, false).wasOk());
    // A saved file holds the same text as a copy of all the lines, here without the raw bytes.
    EXPECT_EQ (file.loadFileAsString(), store.copy ({ 0, 1, 2, 3 }, false));

    const auto nowhere = folder.getChildFile ("gone/monitor.txt");
    const auto failed = store.save (nowhere, false);
    EXPECT_EQ (failed.getErrorMessage(), nowhere.getFullPathName() + " could not be saved: its folder does not exist");
    // An existing folder is refused as a target with its own reason, and it must still be there
    // afterwards: a save that clears its target first would destroy it.
    const auto onFolder = store.save (folder, false);
    EXPECT_EQ (onFolder.getErrorMessage(), folder.getFullPathName() + " could not be saved: it is a folder");
    EXPECT_TRUE (folder.isDirectory());
    folder.deleteRecursively();
}
