// lumo export, lumo sheet, lumo send --all and lumo send FILE.syx.

#include "support/LumoRunner.h"
#include "support/TraceReader.h"

#include "devices/KDornDevice.h"
#include "ports/VirtualBus.h"

#include <LumoBuildConfig.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
    using SysexCommands = LumoTest;

    // Control 2 gets the highest value and channel, and control 8 is the last slot, so both show
    // clearly in a message. The file's mode makes CC the current mode once it is loaded.
    const char* editedCc = "<map mode=\"CC\"><controls><control id=\"2\" chan=\"16\" value=\"127\"/>"
                           "<control id=\"8\" chan=\"3\" value=\"1\"/></controls></map>";

    /** The file's bytes, one message per line in hex, as lumo message prints them. */
    juce::StringArray messagesIn (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        juce::StringArray messages;
        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        size_t start = 0;
        // Cutting at F7 is enough, since the data bytes of a SysEx message are below 0x80 and
        // cannot look like its end. Each piece includes its F7, and bytes after the last F7 are
        // dropped, so callers that care about leftovers must check the file size too.
        for (size_t i = 0; i < data.getSize(); ++i)
            if (bytes[i] == 0xF7)
            {
                messages.add (juce::String::toHexString (bytes + start, (int) (i + 1 - start)).toUpperCase());
                start = i + 1;
            }
        return messages;
    }
} // namespace

TEST_F (SysexCommands, ExportWritesWhatSendDataSendsForEachMode)
{
    write ("cc.lumo", editedCc);

    const auto one = lumo ({ "export", "cc.lumo", "--toggle", "--output", "cc.syx" });
    ASSERT_EQ (one.exitCode, 0) << one.err;
    // The array on the right has one element, so this also proves that an export without --all
    // holds a single message.
    EXPECT_EQ (messagesIn (dir.getChildFile ("cc.syx")), juce::StringArray (lumo ({ "message", "cc.lumo", "--toggle" }).out.trim()));

    const auto all = lumo ({ "export", "cc.lumo", "--all", "--slave", "--output", "all.syx" });
    ASSERT_EQ (all.exitCode, 0) << all.err;
    const auto messages = messagesIn (dir.getChildFile ("all.syx"));
    ASSERT_EQ (messages.size(), 7);
    // Seven messages of 40 bytes. This catches stray bytes after the last F7, which messagesIn()
    // would not report.
    EXPECT_EQ (dir.getChildFile ("all.syx").getSize(), 280);

    // Mode order, the file's mode (the current one) last; each what Send Data sends in that mode.
    const char* order[] = { "GTR", "Live", "Logic", "Samplitude", "Note", "Program", "CC" };
    // As mode numbers the order is 0, 1, 2, 3, 4, 6, 5: CC is number 5 and moves to the end
    // because the file made it current.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (messages[i], lumo ({ "message", "cc.lumo", "--slave", "--mode", order[i] }).out.trim()) << order[i];

    // A SysEx file in gives the same file out.
    const auto again = lumo ({ "export", "all.syx", "--all", "--output", "again.syx" });
    ASSERT_EQ (again.exitCode, 0) << again.err;
    // The second export was given neither --slave nor a mode. Equal bytes therefore mean that the
    // status and the choice of the last mode were both read back from the SysEx file.
    EXPECT_EQ (messagesIn (dir.getChildFile ("again.syx")), messages);
}

TEST_F (SysexCommands, AFileFromExportSetsTheStrictDeviceAsSendDataWould)
{
    write ("cc.lumo", editedCc);
    ASSERT_EQ (lumo ({ "export", "cc.lumo", "--all", "--toggle", "--output", "all.syx" }).exitCode, 0);

    // Sent as another SysEx tool would: the raw bytes cut at F7, 25 ms apart.
    MidiPorts::VirtualBus bus;
    // The bus is declared before the device and the port, and locals are destroyed in reverse
    // order, so it outlives both.
    KDornDevice device (bus);
    auto port = static_cast<MidiPorts::Service&> (bus).openOutput (juce::String ("K-Dorn"));
    ASSERT_NE (port, nullptr);
    juce::MemoryBlock data;
    ASSERT_TRUE (dir.getChildFile ("all.syx").loadFileAsData (data));
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    for (size_t start = 0, i = 0; i < data.getSize(); ++i)
        if (bytes[i] == 0xF7)
        {
            // The length runs from the F0 to the F7, both included: for the second message start
            // is 40 and i is 79, which gives 40 bytes.
            port->sendMessageNow (juce::MidiMessage (bytes + start, (int) (i + 1 - start)));
            start = i + 1;
            juce::Thread::sleep (25);
        }
    // The device's counts and mappings are read only after the flush, when the messages sent above
    // have gone through the bus.
    bus.flush();

    EXPECT_EQ (device.rejectedCount(), 0);
    for (int m = 0; m < 7; ++m)
    {
        // One fresh send per mode number gives the reference: what the device kept for mode m from
        // the exported file must equal the bytes that send puts on the port.
        const auto sendData = lumo ({ "--virtual-devices", "--midi-trace", "t.txt", "send", "cc.lumo", "--toggle", "--mode",
                                      juce::String (m), "--port", "K-Dorn" });
        ASSERT_EQ (sendData.exitCode, 0) << sendData.err;
        const auto sent = readTrace (dir.getChildFile ("t.txt"));
        ASSERT_EQ (sent.size(), 1u);
        // Stops the test if the device holds nothing for this mode, as the next line reads through
        // the optional.
        ASSERT_TRUE (device.lastMapping (m).has_value()) << m;
        EXPECT_EQ (juce::String::toHexString (device.lastMapping (m)->data(), 40).toUpperCase(), sent[0].bytes) << m;
        // Removes the trace so that the next round cannot mistake this message for its own.
        dir.getChildFile ("t.txt").deleteFile();
    }
}

TEST_F (SysexCommands, SendAllAndSendAFilePaceTheDevice)
{
    const auto all = lumo ({ "--virtual-devices", "--midi-trace", "all.txt", "send", "--all", "--mode", "Logic", "--port", "K-Dorn" });
    ASSERT_EQ (all.exitCode, 0) << all.err;
    EXPECT_EQ (all.out, "Done!\n");
    const auto sent = readTrace (dir.getChildFile ("all.txt"));
    ASSERT_EQ (sent.size(), 7u);
    // Logic is mode 2 and current here, so it is left out of the rising order and sent last.
    const int modes[] = { 0, 1, 3, 4, 5, 6, 2 };
    for (size_t i = 0; i < sent.size(); ++i)
    {
        // The mode is byte 29 of 40, followed by nine zeros and F7, so the end of the text is
        // enough to tell which mode was sent.
        EXPECT_TRUE (sent[i].bytes.endsWith (juce::String::toHexString (modes[i]).paddedLeft ('0', 2) + " 00 00 00 00 00 00 00 00 00 F7"))
            << sent[i].bytes;
        if (i > 0)
        {
            // Neighbouring messages must be at least 20 ms apart by the trace's own times. The
            // first has no predecessor, and i - 1 would wrap around for it.
            EXPECT_GE (sent[i].seconds - sent[i - 1].seconds, 0.020) << i;
        }
    }

    ASSERT_EQ (lumo ({ "export", "--all", "--output", "all.syx" }).exitCode, 0);
    const auto file = lumo ({ "--virtual-devices", "--midi-trace", "file.txt", "send", "all.syx", "--port", "K-Dorn" });
    ASSERT_EQ (file.exitCode, 0) << file.err;
    juce::StringArray traced;
    for (const auto& line : readTrace (dir.getChildFile ("file.txt")))
        traced.add (line.bytes);
    // Equality covers both the bytes and their order: a SysEx file is passed on as it stands.
    EXPECT_EQ (traced, messagesIn (dir.getChildFile ("all.syx")));

    const auto gone = lumo ({ "send", "all.syx", "--port", "K-Dorn" });
    EXPECT_EQ (gone.exitCode, 1);
    EXPECT_EQ (gone.lastErrLine(), "K-Dorn: device does not exist");
}

TEST_F (SysexCommands, BadSysexFilesAndUsageErrors)
{
    write ("bad.syx", "not sysex");
    const auto bad = lumo ({ "--virtual-devices", "--midi-trace", "t.txt", "send", "bad.syx", "--port", "K-Dorn" });
    EXPECT_EQ (bad.exitCode, 1);
    // The text starts with "n" where F0 is needed, so the error points at byte 0.
    EXPECT_EQ (bad.lastErrLine(), "Could not load SysEx file: no System Exclusive message starts at byte 0");
    EXPECT_TRUE (dir.getChildFile ("t.txt").loadFileAsString().isEmpty());

    const auto badExport = lumo ({ "export", "bad.syx", "--output", "out.syx" });
    EXPECT_EQ (badExport.exitCode, 1);
    // A refused input must not leave an output file behind, not even an empty one.
    EXPECT_FALSE (dir.getChildFile ("out.syx").exists());

    EXPECT_EQ (lumo ({ "export", "--all" }).exitCode, 2) << "no --output";
    // The ending of the output name is part of the usage: export takes .syx above but not .txt,
    // and sheet takes .svg and .png but not .pdf.
    EXPECT_EQ (lumo ({ "export", "--output", "x.txt" }).exitCode, 2);
    EXPECT_EQ (lumo ({ "sheet", "--output", "x.pdf" }).exitCode, 2);
}

TEST_F (SysexCommands, SheetAsSvgWithTextAndAsAnA4Png)
{
    write ("cc.lumo", editedCc);
    const auto svg = lumo ({ "sheet", "cc.lumo", "--all", "--toggle", "--output", "sheet.svg" });
    ASSERT_EQ (svg.exitCode, 0) << svg.err;
    const auto text = dir.getChildFile ("sheet.svg").loadFileAsString();
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr) << "well-formed";
    EXPECT_EQ (xml->getStringAttribute ("width"), "210mm");
    EXPECT_EQ (xml->getStringAttribute ("height"), "297mm");
    // The angle brackets tie a label to a whole text element, so a longer text that merely
    // contains it does not count. CC127 comes from the edited control 2, and PC.23 from the first
    // factory value in Program mode.
    for (const auto* expected : { ">GTR<", ">Ableton Live<", ">Samplitude/Cubase<", ">Program<", ">CC127<", ">PC.23<",
                                  ">Gp Control #1<", "Trigger mode: Toggle", "Device status: Master" })
        EXPECT_TRUE (text.contains (expected)) << expected;
    int modesShown = 0;
    // Each search starts one character after the last hit and ends when indexOf gives -1. The
    // caption stands once beside each mode, so seven hits mean seven modes.
    for (int at = text.indexOf ("Trigger mode: Toggle"); at >= 0; at = text.indexOf (at + 1, "Trigger mode: Toggle"))
        ++modesShown;
    EXPECT_EQ (modesShown, 7);

    const auto one = lumo ({ "sheet", "cc.lumo", "--output", "one.svg" });
    ASSERT_EQ (one.exitCode, 0);
    EXPECT_FALSE (dir.getChildFile ("one.svg").loadFileAsString().contains (">GTR<")) << "the current mode only";

    const auto png = lumo ({ "sheet", "--all", "--output", "sheet.png" });
    ASSERT_EQ (png.exitCode, 0) << png.err;
    const auto image = juce::ImageFileFormat::loadFrom (dir.getChildFile ("sheet.png"));
    ASSERT_TRUE (image.isValid());
    // A4 at 150 pixels to the inch: 210 / 25.4 * 150 is about 1240, and 297 / 25.4 * 150 about
    // 1754.
    EXPECT_EQ (image.getWidth(), 1240);
    EXPECT_EQ (image.getHeight(), 1754);
    // Something is drawn: the plates are grey, the page white.
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xffffffff);
    EXPECT_NE (image.getPixelAt (620, 250).getARGB(), 0xffffffff);
}
