// Sending all seven modes, and what the editor remembers having sent.

#include "support/EditorStateFixture.h"

#include "app/MappingEditor.h"
#include "support/ChildPhase.h"
#include "support/TraceReader.h"
#include "app/SendAll.h"
#include "app/Settings.h"
#include "app/SysexFile.h"
#include "devices/VirtualDevices.h"

#include <cstdlib>

namespace
{
    // Two upper-case digits a byte with a space between bytes, JUCE's default grouping, which is
    // the form the trace's bytes are compared in below.
    juce::String hexOf (const MappingMessage& m)
    {
        return juce::String::toHexString (m.data(), (int) m.size()).toUpperCase();
    }
} // namespace

// Runs each test against the emulated K-Dorn, chosen as the editor's output, so that what the unit
// received can be compared with what the editor would send.
class SendAllModes : public EditorStateTest
{
protected:
    void SetUp() override
    {
        EditorStateTest::SetUp();
        // A fatal failure in SetUp keeps gtest from running the test body, so no test gets to
        // kdorn(), which dereferences the unit, when the install failed.
        ASSERT_TRUE (VirtualDevices::install().wasOk());
        MappingEditor::resetAndStabilize();
        state().setCurrentOutputDevice ("K-Dorn");
    }

    void TearDown() override
    {
        // Closes the trace even when a test stopped at an ASSERT before closing it itself.
        MidiPorts::setTraceFile ({});
        VirtualDevices::uninstall();
        EditorStateTest::TearDown();
    }

    static KDornDevice& kdorn() { return *VirtualDevices::kdorn(); }

    /** For each mode, what Send Data sends once the mode is chosen. */
    static std::vector<MappingMessage> sendDataOfEachMode()
    {
        // Choosing the modes in turn changes the editor's current mode. Without the capture here
        // and the restore below the editor would be left in the last mode, and the send would
        // start from another state than the test set up.
        const auto before = MappingEditor::capture();
        std::vector<MappingMessage> each;
        for (int m = 0; m < CtMode::count; ++m)
        {
            MappingEditor::chooseMode (m);
            const auto start = Messages::makeStart (m);
            MappingMessage bytes;
            std::copy (start.getRawData(), start.getRawData() + 40, bytes.begin());
            each.push_back (bytes);
        }
        MappingEditor::restore (before);
        return each;
    }
};

TEST_F (SendAllModes, EachModeGetsWhatSendDataWouldSendCurrentLastAndPaced)
{
    // Two modes get edits of their own: mode 4 a channel, mode 2 a value and a trigger mode. A
    // send that used one mode's data for another, or the defaults, would not match. Mode 2 stays
    // the current one.
    MappingEditor::chooseMode (4);
    MappingEditor::setChannelForAll (12);
    MappingEditor::chooseMode (2);
    // The value is put into both the device image and the map's control, so the two agree on 100.
    DeviceImage::setValue (1, 100);
    state().getCurrentMap().getControlById (1).setProperty (Tags::value, 100, nullptr);
    MappingEditor::chooseTriggerMode (2);
    // Worked out before the send, so the expectation cannot pick up anything the send might
    // change.
    const auto expected = sendDataOfEachMode();

    const auto trace = settingsDir.getChildFile ("trace.txt");
    ASSERT_TRUE (MidiPorts::setTraceFile (trace));
    ASSERT_TRUE (SendAll::sendBlocking (state(), MappingEditor::messagesToSend (true)).wasOk());
    MidiPorts::setTraceFile ({});

    for (int m = 0; m < CtMode::count; ++m)
    {
        // Has to be an ASSERT: the next line dereferences the optional.
        ASSERT_TRUE (kdorn().lastMapping (m).has_value()) << m;
        EXPECT_TRUE (std::equal (expected[(size_t) m].begin(), expected[(size_t) m].end(), kdorn().lastMapping (m)->begin())) << m;
        EXPECT_EQ (state().getLastSent ("K-Dorn", m), expected[(size_t) m]) << m;
    }
    EXPECT_EQ (kdorn().rejectedCount(), 0);

    const auto traced = readTrace (trace);
    ASSERT_EQ (traced.size(), 7u);
    // The current mode, 2, goes last and the others keep ascending order, so the unit ends on the
    // mode the editor shows. For example, the third message traced (i = 2) is mode 3's.
    const int order[] = { 0, 1, 3, 4, 5, 6, 2 };
    for (size_t i = 0; i < traced.size(); ++i)
    {
        EXPECT_EQ (traced[i].bytes, hexOf (expected[(size_t) order[i]])) << i;
        if (i > 0)
        {
            EXPECT_GE (traced[i].seconds - traced[i - 1].seconds, 0.020) << "between messages " << i - 1 << " and " << i;
        }
    }
    EXPECT_EQ (state().getCurrentCtMode().type, 2) << "sending changes nothing in the editor";
}

TEST_F (SendAllModes, ASysexFileSentByAnyToolSetsTheDeviceAsSendDataWould)
{
    MappingEditor::chooseMode (6);
    MappingEditor::setChannelForAll (3);
    MappingEditor::chooseDeviceStatus (2);
    const auto expected = sendDataOfEachMode();
    const auto file = settingsDir.getChildFile ("all.syx");
    ASSERT_TRUE (SysexFile::write (MappingEditor::messagesToSend (true), file).wasOk());

    // Another SysEx tool: the raw file, cut at each F7, one message every 25 ms.
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    auto port = MidiPorts::service().openOutput ("K-Dorn");
    ASSERT_NE (port, nullptr);
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    size_t start = 0;
    for (size_t i = 0; i < data.getSize(); ++i)
    {
        // Data bytes inside a SysEx message are below 0x80, so F7 can only be an end. A first
        // message of 40 bytes ends at i = 39: the slice is 0 to 39, its F7 included, and the next
        // one starts at 40.
        if (bytes[i] != 0xF7)
            continue;
        port->sendMessageNow (juce::MidiMessage (bytes + start, (int) (i + 1 - start)));
        start = i + 1;
        juce::Thread::sleep (25);
    }

    for (int m = 0; m < CtMode::count; ++m)
    {
        ASSERT_TRUE (kdorn().lastMapping (m).has_value()) << m;
        EXPECT_TRUE (std::equal (expected[(size_t) m].begin(), expected[(size_t) m].end(), kdorn().lastMapping (m)->begin())) << m;
    }
}

TEST_F (SendAllModes, APortThatIsGoneSaysSoAndNothingMoreIsSent)
{
    // A list and not a flag, so that a second callback would show. It is declared before the job,
    // whose callback holds a reference to it.
    std::vector<juce::Result> results;
    SendAll::Job job (MappingEditor::messagesToSend (true), [&results] (juce::Result r) { results.push_back (r); });
    EXPECT_EQ (kdorn().acceptedCount(), 1) << "the first message goes at once";
    kdorn().detachPorts();

    // At most 100 turns of 10 ms: a job that never reports fails the size check after about a
    // second and does not hang the test.
    for (int i = 0; i < 100 && job.isRunning(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // With the port back for 100 ms, several gaps long, a job that was still sending would raise
    // the accepted count above 1.
    kdorn().attachPorts();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].getErrorMessage(), "K-Dorn: device does not exist");
    EXPECT_EQ (kdorn().acceptedCount(), 1);
}

TEST_F (SendAllModes, NoPortChosenSendsNothing)
{
    state().setCurrentOutputDevice ({});
    EXPECT_EQ (SendAll::sendBlocking (state(), MappingEditor::messagesToSend (true)).getErrorMessage(), "No device selected");
    EXPECT_EQ (kdorn().acceptedCount(), 0);
    // A refused send leaves no record, not even under the port name set above.
    EXPECT_FALSE (state().getLastSent ({}, 0).has_value());
}

//==============================================================================
namespace
{
    const char* lastSentFolderVariable = "LUMO_TEST_LAST_SENT_RUN";
} // namespace

// Run only as the child of LastSent.HoldsAcrossARestartPerPort.
TEST (LastSentChild, DISABLED_SendLogicAndQuit)
{
    // Started without the variable, the test stops here, before it touches any settings.
    const auto folder = juce::SystemStats::getEnvironmentVariable (lastSentFolderVariable, {});
    ASSERT_TRUE (folder.isNotEmpty());
    ASSERT_TRUE (VirtualDevices::install().wasOk());
    // Comes before the state is fetched, so that the state works on the parent's folder.
    SteloPlus::setSettingsFolder (juce::File (folder));
    auto& s = *SteloPlus::singletonHolder.get();
    MappingEditor::chooseMode (2);
    s.setCurrentOutputDevice ("K-Dorn");
    ASSERT_TRUE (s.sendCurrentMapping().wasOk());
    // Deleting the instance writes the settings, which is how the record gets to the parent
    // process.
    SteloPlus::singletonHolder.deleteInstance();
    VirtualDevices::uninstall();
}

using LastSent = EditorStateTest;

TEST_F (LastSent, HoldsAcrossARestartPerPort)
{
    ASSERT_TRUE (runChildPhase ("LastSentChild.DISABLED_SendLogicAndQuit", lastSentFolderVariable, settingsDir));

    MappingEditor::resetAndStabilize(); // what the panel does at start: Logic, as stored
    ASSERT_EQ (state().getCurrentCtMode().type, 2);
    EXPECT_EQ (state().getLastSent ("K-Dorn", 2), MappingEditor::messageFor (2));
    // A record belongs to one port and one mode: another mode of the same port, or the same mode
    // of another port, finds nothing.
    EXPECT_FALSE (state().getLastSent ("K-Dorn", 0).has_value());
    EXPECT_FALSE (state().getLastSent ("Other port", 2).has_value());
}

TEST_F (LastSent, DamagedRecordsAreIgnored)
{
    ASSERT_TRUE (settingsDir.getChildFile ("common").createDirectory());
    // The file is complete before this test first asks for the state, which is to read it.
    juce::PropertiesFile props (settingsDir.getChildFile ("common/KDorn.conf"), Settings::storageOptions());
    MappingMessage wrongMode;
    std::copy (lg0, lg0 + 40, wrongMode.begin());
    const auto logicHex = juce::String::toHexString (wrongMode.data(), 40).toUpperCase();
    // One good record among bad ones: Logic's bytes are right under Logic and wrong under GTR,
    // CC's are too short, one port has no name and one element is not a port.
    props.setValue ("lastSent", juce::parseXML ("<lastSent><port name=\"A\" Logic=\"" + logicHex + "\" GTR=\"" + logicHex
                                                + "\" CC=\"F0 00\"/><port Logic=\"" + logicHex + "\"/><other/></lastSent>").get());
    ASSERT_TRUE (props.save());

    // The nameless port and the unknown element must not keep the state from being made.
    ASSERT_NE (SteloPlus::singletonHolder.get(), nullptr);
    EXPECT_EQ (state().getLastSent ("A", 2), wrongMode);
    EXPECT_FALSE (state().getLastSent ("A", 0).has_value()) << "a Logic message stored as GTR's";
    EXPECT_FALSE (state().getLastSent ("A", 5).has_value());
}
