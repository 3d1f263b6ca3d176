// SysEx files: what the editor writes, and what it refuses to take.

#include "support/EditorStateFixture.h"

#include "app/MappingEditor.h"
#include "app/SysexFile.h"

#include <LumoBuildConfig.h>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
    /** Channel and value of every control of every mode, with the current mode. */
    std::vector<int> assignments (const juce::ValueTree& modes)
    {
        // The current mode comes first, then 16 numbers per mode. Seven modes give 1 + 7 * 16 =
        // 113 numbers, so one vector comparison covers every map.
        std::vector<int> all { CtMode (modes.getProperty ("current").toString()).type };
        for (int m = 0; m < CtMode::count; ++m)
        {
            // Found by the mode's name and not by its position, so the order of the children in
            // the tree does not affect the comparison.
            const CtMap map (modes.getChildWithProperty (Tags::mode, CtMode::slugForType (m)));
            for (int id = 1; id <= 8; ++id)
            {
                all.push_back ((int) map.getControlById (id).getProperty (Tags::chan));
                all.push_back ((int) map.getControlById (id).getProperty (Tags::value));
            }
        }
        return all;
    }

    /** A valid message: the factory "Logic" one, with a channel and a value changed. */
    MappingMessage logicMessage()
    {
        MappingMessage m;
        std::copy (lg0, lg0 + imageSize, m.begin());
        // Buttons count from 0 in the image, so + 2 is button 3. Channel bytes are one lower than
        // the channel shown: 9 means channel 10.
        m[ImageOffset::channels + 2] = 9;
        m[ImageOffset::values + 2] = 60;
        return m;
    }

    // Messages are joined with nothing between them, as in an exported file. The second one
    // therefore starts at byte 40.
    juce::MemoryBlock bytesOf (std::initializer_list<MappingMessage> messages)
    {
        juce::MemoryBlock data;
        for (const auto& m : messages)
            data.append (m.data(), m.size());
        return data;
    }
} // namespace

using SysexFiles = EditorStateTest;

// A full round trip: edit, export, go back to the factory state, import, and compare both the tree
// and the device image with what was exported.
TEST_F (SysexFiles, ExportAllThenImportGivesBackTheSevenMaps)
{
    MappingEditor::resetAndStabilize();
    // Kept so that the edits can be undone before the import.
    const auto factory = MappingEditor::capture();

    // Edits in several modes, the user modes among them, and a current mode that is not the first.
    const std::pair<int, std::pair<int, int>> edits[] = { { 1, { 16, 0 } }, { 2, { 3, 127 } }, { 4, { 10, 61 } },
                                                          { 6, { 2, 5 } },   { 5, { 1, 77 } } };
    // Each entry is a mode with the channel and value for control 3. The values include the
    // limits: channel 16, and values 0 and 127.
    for (const auto& [mode, cv] : edits)
    {
        MappingEditor::chooseMode (mode);
        // The same edit goes into the device image and into the map, because the test compares
        // both after the import.
        DeviceImage::setChan (3, cv.first);
        DeviceImage::setValue (3, cv.second);
        state().getCurrentMap().getControlById (3).setProperty (Tags::chan, cv.first, nullptr);
        state().getCurrentMap().getControlById (3).setProperty (Tags::value, cv.second, nullptr);
    }
    MappingEditor::setChannelForAll (7); // mode 5, "CC", stays current
    MappingEditor::chooseTriggerMode (2);

    // Taken before the export, so that the file and the expected state describe the same moment.
    const auto expected = assignments (state().getModes());
    const auto expectedImage = imageBytes();
    const auto file = settingsDir.getChildFile ("all.syx");
    ASSERT_TRUE (SysexFile::write (MappingEditor::messagesToSend (true), file).wasOk());
    // Seven messages of 40 bytes each make 280 bytes, with no header or separator in the file.
    EXPECT_EQ (file.getSize(), 7 * 40);

    MappingEditor::restore (factory);
    // Shows that the edits are really gone. Without this, an import that did nothing would pass
    // the comparison below.
    ASSERT_NE (assignments (state().getModes()), expected);

    std::vector<MappingMessage> messages;
    ASSERT_TRUE (SysexFile::read (file, messages).wasOk());
    ASSERT_EQ (messages.size(), 7u);
    // The order of the messages is how the file tells which mode was current, so an importer has
    // to take them in file order.
    EXPECT_EQ (messages.back()[ImageOffset::modeNumber], 5) << "the current mode comes last";
    MappingEditor::takeMessages (messages);

    EXPECT_EQ (assignments (state().getModes()), expected);
    EXPECT_EQ (imageBytes(), expectedImage);

    // And each mode shows and sends its own map again.
    for (int m = 0; m < CtMode::count; ++m)
    {
        MappingEditor::chooseMode (m);
        // The file holds the modes in the order 0, 1, 2, 3, 4, 6, 5. Modes below 5 are found at
        // their own index, mode 6 at index 5 and mode 5 at index 6.
        EXPECT_EQ (MappingEditor::messageFor (m), messages[m == 5 ? 6 : (size_t) (m < 5 ? m : m - 1)]) << "mode " << m;
    }
}

// Exporting one mode and sending it must give the same bytes, so that a saved file can stand in
// for Send Data.
TEST_F (SysexFiles, TheCurrentModeIsExactlyWhatSendDataSends)
{
    MappingEditor::resetAndStabilize();
    MappingEditor::chooseMode (3);
    MappingEditor::chooseDeviceStatus (2);
    const auto file = settingsDir.getChildFile ("one.syx");
    ASSERT_TRUE (SysexFile::write (MappingEditor::messagesToSend (false), file).wasOk());

    // Builds the message for mode 3 as it would be sent. Only its raw bytes are compared, so a
    // time stamp on the message plays no part.
    const auto sent = Messages::makeStart (3);
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, juce::MemoryBlock (sent.getRawData(), (size_t) sent.getRawDataSize()));
}

// Each case damages a valid message in one way and expects a reason that names the fault. One bad
// message makes the whole file fail, even beside a good one.
TEST_F (SysexFiles, AnythingButMappingMessagesIsRefusedWhole)
{
    const auto good = logicMessage();
    // Works on a fresh copy for each call, so every case starts from the same valid message and
    // differs from it in exactly one byte.
    auto bad = [&good] (int offset, int byte) { auto m = good; m[(size_t) offset] = (std::uint8_t) byte; return m; };

    juce::MemoryBlock truncated = bytesOf ({ good });
    // Cuts off byte 39, the closing F7, so the message has no end.
    truncated.setSize (39);
    juce::MemoryBlock short39 = bytesOf ({ good });
    // Removes a byte from the middle. F0 and F7 both remain, so this is a complete message of the
    // wrong length and not a truncated one.
    short39.removeSection (20, 1);
    juce::MemoryBlock long41 = bytesOf ({ good });
    long41.insert ("\x01", 1, 20);
    juce::MemoryBlock stray = bytesOf ({ good, good });
    // The extra byte lies between two whole messages, at position 40, where the next F0 should be.
    stray.insert ("\x00", 1, 40);
    juce::MemoryBlock cutThenNext = bytesOf ({ good, good });
    cutThenNext.removeSection (30, 10); // F0 of the next message inside the first

    // "what" names the case in a failure, and "reason" is a part of the expected error text. A
    // byte can be valid in itself and still be refused: type 11 at byte 22 belongs to "CC", but
    // this message has mode number 2. The manufacturer case flips the lowest bit, so it differs
    // from the build's identifier whatever that is.
    const struct
    {
        const char* what;
        juce::MemoryBlock data;
        const char* reason;
    } cases[] = {
        { "empty", {}, "the file holds no mapping message" },
        { "truncated", truncated, "the message at byte 0 is cut off" },
        { "39 bytes", short39, "a message of 39 bytes, not 40" },
        { "41 bytes", long41, "a message of 41 bytes, not 40" },
        { "wrong manufacturer", bytesOf ({ bad (1, LumoBuild::manufacturerId ^ 1) }), "manufacturer identifier" },
        { "a valid message beside a bad one", bytesOf ({ good, bad (22, 11) }), "message 2 (at byte 40)" },
        { "message type of another mode", bytesOf ({ bad (22, 11) }), "message type 11 for mode number 2" },
        { "trigger mode", bytesOf ({ bad (23, 1) }), "trigger mode" },
        { "device status", bytesOf ({ bad (24, 2) }), "device status 2" },
        { "channel 17", bytesOf ({ bad (6, 16) }), "channel byte 16 for button 1" },
        { "reserved byte", bytesOf ({ bad (30, 1) }), "reserved byte 30" },
        { "mode 7", bytesOf ({ bad (29, 7) }), "mode number 7" },
        { "header", bytesOf ({ bad (4, 0x4F) }), "not a K-Dorn mapping message" },
        { "stray byte between messages", stray, "no System Exclusive message starts at byte 40" },
        { "cut off by the next message", cutThenNext, "the message at byte 0 is cut off" },
        { "other SysEx", juce::MemoryBlock ("\xF0\x7E\x7F\x06\x01\xF7", 6), "a message of 6 bytes, not 40" },
    };

    for (const auto& c : cases)
    {
        const auto file = settingsDir.getChildFile ("bad.syx");
        file.deleteFile();
        ASSERT_TRUE (file.create()); // replaceWithData deletes the file for no data
        // With no data the write is skipped, and the empty file made above is what gets read.
        ASSERT_TRUE (c.data.getSize() == 0 || file.replaceWithData (c.data.getData(), c.data.getSize()));
        // Starts with one message in the list, so that the check for an empty list shows that
        // read() clears it on failure and leaves no old content to be imported.
        std::vector<MappingMessage> messages { good };
        const auto result = SysexFile::read (file, messages);
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not load SysEx file: ")) << c.what;
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.what << ": " << result.getErrorMessage();
        EXPECT_TRUE (messages.empty()) << c.what;
    }

    // The counterpart to the refused cases: the same unchanged message is accepted, even twice in
    // one file.
    const auto file = settingsDir.getChildFile ("good.syx");
    const auto data = bytesOf ({ good, good });
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    std::vector<MappingMessage> messages;
    EXPECT_TRUE (SysexFile::read (file, messages).wasOk());
    EXPECT_EQ (messages.size(), 2u);
}

TEST_F (SysexFiles, FilesThatAreNoSmallRegularFileAreNotRead)
{
    const auto big = settingsDir.getChildFile ("big.syx");
    {
        // The inner block closes the stream, so the whole file is on disk before it is read.
        juce::FileOutputStream out (big);
        const auto m = logicMessage();
        // 2097152 / 40 is 52428 in whole numbers, and one more message takes the file just past 2
        // MiB. It consists of complete, valid messages, so its size is the only reason to refuse
        // it.
        for (int i = 0; i < 2 * 1024 * 1024 / 40 + 1; ++i)
            out.write (m.data(), m.size());
    }
    // Each reason must appear in the error text, which shows that the right check refused the file
    // and not a later one.
    std::vector<std::pair<juce::File, const char*>> cases {
        { big, "larger than 1 MiB" },
        { settingsDir, "a folder" },
        { settingsDir.getChildFile ("missing.syx"), "does not exist" },
    };
#if ! JUCE_WINDOWS // FIFOs are POSIX
    const auto fifo = settingsDir.getChildFile ("fifo.syx");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    cases.push_back ({ fifo, "not a regular file" }); // would block for ever if opened
#endif
    for (const auto& [file, reason] : cases)
    {
        std::vector<MappingMessage> messages;
        const auto result = SysexFile::read (file, messages);
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not load SysEx file: ")) << reason;
        EXPECT_TRUE (result.getErrorMessage().contains (reason)) << result.getErrorMessage();
    }
}

// Two ways for a write to fail: a target that is a folder, and an empty list of messages. Neither
// may cost the user an existing file.
TEST_F (SysexFiles, AFailedWriteKeepsTheOldFile)
{
    const auto file = settingsDir.getChildFile ("keep.syx");
    ASSERT_TRUE (file.replaceWithText ("old"));
    const auto folder = settingsDir.getChildFile ("folder.syx");
    ASSERT_TRUE (folder.createDirectory());

    EXPECT_TRUE (SysexFile::write (MappingEditor::messagesToSend (true), folder).failed());
    // Uses the file that holds "old". The list must be refused before the target is emptied, or
    // the next check fails.
    EXPECT_TRUE (SysexFile::write ({}, file).failed());
    EXPECT_EQ (file.loadFileAsString(), "old");
}
