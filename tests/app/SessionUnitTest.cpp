// The session's Send Changes at Once, Check Unit and MIDI monitor, against the emulated K-Dorn on
// the real clock.

#include "HeardSession.h"

#include "support/EditorStateFixture.h"
#include "support/TraceReader.h"
#include "support/Waits.h"

#include "app/EditorSession.h"
#include "app/Settings.h"
#include "app/SysexFile.h"
#include "devices/VirtualDevices.h"
#include "midi/DeviceImage.h"

#include <LumoBuildConfig.h>

namespace
{
    // Keeps the message loop running for the given time, so that timers fire meanwhile. The
    // condition ends the wait; the extra second is only a limit, so pumpFor (30) normally returns
    // after about 30 ms and gives up at 1030.
    void pumpFor (int ms)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + ms;
        runLoopUntil ([until] { return juce::Time::getMillisecondCounterHiRes() >= until; }, ms + 1000);
    }

    // A group size of 0 leaves out the spaces. The trace's bytes have theirs removed before the
    // two are compared.
    juce::String spacelessHex (const MappingMessage& m) { return juce::String::toHexString (m.data(), (int) m.size(), 0).toUpperCase(); }
} // namespace

// Holds a session on the emulated unit, a listener that notes what the session reports, and a
// trace opened before the session is made, so that it covers whatever the session sends.
class SessionUnit : public EditorStateTest
{
protected:
    void SetUp() override
    {
        EditorStateTest::SetUp();
        // The flag is static and the settings test below turns it on, so each test here sets it
        // again.
        SteloPlus::setRestoreSettings (false);
        ASSERT_TRUE (VirtualDevices::install().wasOk());
        traceFile = settingsDir.getChildFile ("trace.txt");
        ASSERT_TRUE (MidiPorts::setTraceFile (traceFile));
        MappingEditor::resetAndStabilize();
        session = std::make_unique<EditorSession>();
        session->addListener (&heard);
    }

    void TearDown() override
    {
        // The session goes first, while its listener and the devices still exist. Members are
        // destroyed in reverse order, so without this line heard would be gone before the session
        // that has it as a listener.
        session = nullptr;
        MidiPorts::setTraceFile ({});
        VirtualDevices::uninstall();
        EditorStateTest::TearDown();
    }

    /** The messages the trace shows going out, once the trace is closed. */
    std::vector<TraceLine> sentLines()
    {
        // Closing the trace comes before reading it, so what is sent after this call is not
        // recorded.
        MidiPorts::setTraceFile ({});
        std::vector<TraceLine> out;
        juce::StringArray lines;
        lines.addLines (traceFile.loadFileAsString());
        // The time is the text up to the first space. The bytes are what follows the first closing
        // quote and space, so a space within the quoted port name does no harm.
        for (const auto& line : lines)
            if (line.contains (" OUT "))
                out.push_back ({ line.upToFirstOccurrenceOf (" ", false, false).getDoubleValue(), line.fromFirstOccurrenceOf ("\" ", false, false) });
        return out;
    }

    static KDornDevice& kdorn() { return *VirtualDevices::kdorn(); }
    // Built anew on each call, so a comparison made after an edit sees the edited mode.
    MappingMessage current() const { return MappingEditor::messageFor (state().getCurrentCtMode()); }

    juce::File traceFile;
    std::unique_ptr<EditorSession> session;
    HeardSession heard;
};

TEST_F (SessionUnit, AFastScrollThroughSixteenChannelsSendsAFewSpacedMessagesEndingOnTheLast)
{
    EXPECT_FALSE (session->sendsChangesAtOnce()) << "off by default";
    session->choosePort ("K-Dorn");
    session->setSendChangesAtOnce (true); // the current mode goes at once
    // Longer than the 20 ms gap, so the first step of the scroll does not have to wait for the
    // message just sent.
    pumpFor (30);

    const double start = juce::Time::getMillisecondCounterHiRes();
    for (int channel = 1; channel <= 16; ++channel)
    {
        session->setChannel (1, channel);
        // A step every 3 ms, the message loop running between: the selector's scroll.
        runLoopUntil ([&] { return juce::Time::getMillisecondCounterHiRes() >= start + channel * 3.0; }, 1000);
    }
    // Taken before the wait for the last message, so the limit below counts the scrolling alone:
    // 48 ms with a gap of 20 gives 3 + 2 = 5 messages at most.
    const double scrolledMs = juce::Time::getMillisecondCounterHiRes() - start;
    // The last step usually falls within a gap, so its message is still waiting when the scroll
    // ends.
    EXPECT_TRUE (runLoopUntil ([&] { return ! session->isCurrentModeUnsent(); }, 2000)) << "the last state is sent";
    // Two more gaps of time, in which a message too many would still get into the trace.
    pumpFor (50);

    const auto sent = sentLines();
    ASSERT_GE (sent.size(), 3u); // the first, one at least while scrolling, the last
    // One message a gap at the most (a loaded machine scrolls slower, and may send more).
    EXPECT_LE (sent.size(), 3u + (size_t) (scrolledMs / SendCoalescer::defaultGapMs)) << scrolledMs << " ms of scrolling";
    // The 0.002 ms allow for the trace's times being rounded to microseconds.
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE ((sent[i].seconds - sent[i - 1].seconds) * 1000.0, SendCoalescer::defaultGapMs - 0.002) << i;
    EXPECT_EQ (sent.back().bytes.removeCharacters (" "), spacelessHex (current()));
    // Channels are stored counting from 0, so 16 is the byte 15. Button 1's channel is at index 6.
    EXPECT_EQ (current()[6], 15) << "channel 16 on button 1";
    EXPECT_EQ (kdorn().currentMapping(), current());
    // The count includes the message sent when the setting was turned on, as the trace does.
    EXPECT_EQ (session->sentAtOnce(), (int) sent.size());
    EXPECT_FALSE (session->isCurrentModeUnsent());
}

TEST_F (SessionUnit, EveryEditOfTheCurrentModeIsSentAtOnce)
{
    const auto live = fileWith ("live.lumo", "<map mode=\"Live\"><controls><control id=\"3\" chan=\"7\" value=\"50\"/></controls></map>");
    const auto syx = settingsDir.getChildFile ("cc.syx");
    MappingEditor::chooseMode (CtMode (5));
    MappingEditor::setValue (2, 99);
    ASSERT_TRUE (SysexFile::write ({ MappingEditor::messageFor (CtMode (5)) }, syx).wasOk());
    // The file now holds mode 5 with the value 99. The reset takes that value out of the editor
    // again, so the import below has something to change.
    MappingEditor::resetAndStabilize();
    MappingEditor::chooseMode (CtMode (0));

    session->choosePort ("K-Dorn");
    session->setSendChangesAtOnce (true);
    // The order matters: undo and redo need the edits before them. The last entry changes to the
    // file's mode first and lets the gap of that message pass before it imports.
    const std::pair<const char*, std::function<void()>> edits[] = {
        { "channel", [&] { session->setChannel (2, 5); } },
        { "value", [&] { session->setValue (2, 77); } },
        { "mode", [&] { session->chooseMode (CtMode (2)); } },
        { "trigger mode", [&] { session->chooseTriggerMode (2); } },
        { "device status", [&] { session->chooseDeviceStatus (2); } },
        { "reset", [&] { session->resetCurrentMode(); } },
        { "channel for all", [&] { session->setChannelForAll (9); } },
        { "undo", [&] { session->undo(); } },
        { "redo", [&] { session->redo(); } },
        { "file loaded", [&] { ASSERT_TRUE (session->open (live).wasOk()); } },
        { "file imported", [&] { session->chooseMode (CtMode (5)); pumpFor (25); ASSERT_TRUE (session->open (syx).wasOk()); } },
    };
    for (const auto& [what, edit] : edits)
    {
        SCOPED_TRACE (what);
        pumpFor (25); // past the gap: each edit goes at once
        const int before = session->sentAtOnce();
        edit();
        // Read as soon as the edit returns, so a message that only went out later, from the loop
        // run below, would not count.
        EXPECT_GT (session->sentAtOnce(), before);
        // The wait allows for an edit that changes the mode more than once, where the last state
        // may be held back by the gap.
        EXPECT_TRUE (runLoopUntil ([&] { return kdorn().currentMapping() == current(); }, 2000));
    }
    EXPECT_EQ (kdorn().rejectedCount(), 0);
}

TEST_F (SessionUnit, AFailedSendTurnsTheSettingOffAndAUnitChosenAnewGetsTheModeAtOnce)
{
    session->choosePort ("Gone"); // not there
    // Turning the setting on sends the current mode, so a missing port shows up within this call
    // and the setting is off again when it returns.
    session->setSendChangesAtOnce (true);
    EXPECT_FALSE (session->sendsChangesAtOnce());
    EXPECT_EQ (session->getAtOnceFailure(), "Gone: device does not exist");
    EXPECT_TRUE (heard.any (EditorSession::atOnce));
    session->setChannel (1, 4);
    pumpFor (30);
    EXPECT_EQ (session->sentAtOnce(), 0) << "off after the failure";

    // Two units: each chosen anew gets the current mode at once.
    session = nullptr;
    // The old session was let go before the devices are installed anew; the new one finds both
    // units from the start.
    VirtualDevices::Setup two;
    two.units = 2;
    ASSERT_TRUE (VirtualDevices::install (two).wasOk());
    session = std::make_unique<EditorSession>();
    session->choosePort ("K-Dorn");
    session->setSendChangesAtOnce (true);
    EXPECT_TRUE (session->sendsChangesAtOnce()) << session->getAtOnceFailure();
    // Units are counted from 1: kdorn (1) is the port "K-Dorn" and kdorn (2) is "K-Dorn (2)".
    EXPECT_EQ (VirtualDevices::kdorn (1)->currentMapping(), current());
    // Comes within the gap of the message just sent, so this change is still waiting when the
    // other unit is chosen.
    session->setChannel (2, 8);
    session->choosePort ("K-Dorn (2)");
    EXPECT_EQ (VirtualDevices::kdorn (2)->currentMapping(), current()) << "sent as the unit was chosen";
    EXPECT_FALSE (session->isCurrentModeUnsent());
    // Here the wait is meant to run out: 500 ms are 25 gaps, time enough for a message that was
    // not dropped to reach the first unit.
    EXPECT_TRUE (runLoopUntil ([&] { return VirtualDevices::kdorn (1)->currentMapping() == current(); }, 500) == false)
        << "the change waiting for the first unit went nowhere once another was chosen";
}

// One editor state a process: the setting is read from a file written beforehand, and its
// change written at quit.
TEST (SessionSettings, SendChangesAtOnceIsReadFromTheSettingsFileAndWrittenBack)
{
    const auto folder = makeScratchFolder ("lumo-settings");
    // The same path and storage options as the state uses, or it would not find the setting
    // written here.
    const auto file = folder.getChildFile ("common/KDorn.conf");
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        juce::PropertiesFile stored (file, Settings::storageOptions());
        stored.setValue ("sendChangesAtOnce", "on");
        ASSERT_TRUE (stored.save());
    }
    SteloPlus::setSettingsFolder (folder);
    // This test does without the fixture, which turns restoring off.
    SteloPlus::setRestoreSettings (true);
    {
        EditorSession session;
        EXPECT_TRUE (session.sendsChangesAtOnce());
        session.setSendChangesAtOnce (false);
    }
    SteloPlus::singletonHolder.deleteInstance(); // writes the settings, as at quit
    // A PropertiesFile reads its file when made, so it takes a new one to see what was written at
    // quit.
    juce::PropertiesFile stored (file, Settings::storageOptions());
    // Off is stored as no entry at all. A missing or empty file would pass this line too, hence
    // the check for another key after it.
    EXPECT_FALSE (stored.containsKey ("sendChangesAtOnce"));
    EXPECT_TRUE (stored.containsKey ("modes")) << "the file was written";
    folder.deleteRecursively();
}

TEST_F (SessionUnit, CheckOfTheChosenUnitThroughItsPresses)
{
    // Each refusal gives its own reason: no port chosen, a port that does not exist, and a port
    // that has no input to hear presses on.
    EXPECT_EQ (session->startCheck().getErrorMessage(), "No device selected");
    session->choosePort ("K-Dorn (2)");
    EXPECT_EQ (session->startCheck().getErrorMessage(), "K-Dorn (2): device does not exist");
    // The two flags make a port with an output and no input.
    VirtualDevices::bus()->attach ("Output Only", [] (const juce::MidiMessage&) {}, true, false);
    session->choosePort ("Output Only");
    EXPECT_EQ (session->startCheck().getErrorMessage(), "Output Only has no input: its presses cannot be checked");
    // A refused start leaves no check behind.
    EXPECT_EQ (session->getCheck(), nullptr);

    session->choosePort ("K-Dorn");
    // Sending at once is off here, so the change stays in the editor and the unit keeps its old
    // channel. That makes the one difference the check has to find.
    session->setChannel (3, 2); // the unit still sends button 3 on channel 1
    ASSERT_TRUE (session->startCheck().wasOk());
    EXPECT_TRUE (heard.any (EditorSession::check));
    EXPECT_EQ (session->getCheck()->prompt(), "Press button 1 on your K-Dorn");
    // The controller numbers the unit sends for buttons 1 to 8, in that order. The third, 20,
    // comes on channel 1 where the editor shows 2; the other seven match.
    const int values[] = { 23, 24, 20, 21, 16, 17, 18, 19 };
    for (int v : values)
    {
        EXPECT_TRUE (session->takeCheckPress (juce::MidiMessage::controllerEvent (1, v, 127)));
        pumpFor (1);
    }
    // The eighth press ends the check by itself, with no call to endCheck().
    EXPECT_FALSE (session->isChecking());
    EXPECT_EQ (session->getCheck()->summary(), "1 of 8 buttons differs: Send Data brings the unit in line");
    EXPECT_EQ (session->getCheck()->markText (3), "sent CC 20 on channel 1; shows CC 20 on channel 2");
    EXPECT_FALSE (session->takeCheckPress (juce::MidiMessage::controllerEvent (1, 23, 127))) << "no check runs";
}

TEST_F (SessionUnit, CheckEndsWhenTheUnitIsUnpluggedOrEnded)
{
    session->choosePort ("K-Dorn");
    ASSERT_TRUE (session->startCheck().wasOk());
    // One press is taken first, so the unit goes away in the middle of a check.
    session->takeCheckPress (juce::MidiMessage::controllerEvent (1, 23, 127));
    kdorn().detachPorts();
    // No call tells the session of the unplugging; it has to notice while the loop runs.
    EXPECT_TRUE (runLoopUntil ([&] { return ! session->isChecking(); }, 3000));
    // An ended check stays readable, so its state and summary can still be shown.
    EXPECT_EQ (session->getCheck()->getState(), UnitCheck::State::failed);
    EXPECT_EQ (session->getCheck()->summary(), "K-Dorn was unplugged: the check ended");

    kdorn().attachPorts();
    ASSERT_TRUE (session->startCheck().wasOk());
    session->skipCheckButton();
    // A skipped button counts as dealt with: it is the 1 in "1 of 8" below. The press of the
    // failed check is not carried over.
    EXPECT_EQ (session->getCheck()->markOf (1), UnitCheck::Mark::skipped);
    session->endCheck();
    EXPECT_EQ (session->getCheck()->summary(), "The check was ended after 1 of 8 buttons");
}

TEST_F (SessionUnit, TheMonitorListsTheChosenUnitsMessagesWithTheButtonOfTheModeShown)
{
    // The input has to be open for presses to arrive, but what it receives is looked up in the
    // monitor, so the callback does nothing.
    struct Ignore final : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    } ignore;
    session->setMonitoring (true);
    session->choosePort ("K-Dorn");
    auto input = MidiPorts::service().openInput ("K-Dorn", &ignore); // as the window holds it
    ASSERT_NE (input, nullptr);
    input->start();

    ASSERT_TRUE (kdorn().press (3));
    // Flush before drain: the press must have come through the bus before the monitor's waiting
    // entries are taken in.
    VirtualDevices::bus()->flush();
    auto& monitor = session->getMonitor();
    monitor.drain();
    ASSERT_EQ (monitor.size(), 1u);
    // The text before the first tab is left out of the comparison. In the bytes, B0 is a
    // controller on channel 1, 14 is 20 in hex and 7F is 127.
    EXPECT_EQ (monitor[0].text (true).fromFirstOccurrenceOf ("\t", false, false), "IN\tK-Dorn\tCC 20, value 127, channel 1\tbutton 3\tB0 14 7F");

    // What is sent shows when asked; the buttons named follow the mode shown.
    ASSERT_TRUE (session->sendData().wasOk());
    // Turned on after the first send, which therefore stays out of the list. The three entries are
    // the earlier press, the second send and the press after it.
    session->setMonitorShowsSent (true);
    session->chooseMode (CtMode (1));
    ASSERT_TRUE (session->sendData().wasOk());
    ASSERT_TRUE (kdorn().press (1));
    VirtualDevices::bus()->flush();
    monitor.drain();
    ASSERT_EQ (monitor.size(), 3u);
    EXPECT_EQ (monitor[1].words.message + ": " + monitor[1].words.sysexKind,
               "System Exclusive, 40 bytes: a mapping message of mode \"Ableton Live\" (Trigger, Master)");
    EXPECT_EQ (monitor[1].direction, MonitorStore::Direction::out);
    // In mode 1 the same button sends a note where it sent a controller before, and the monitor
    // still finds the button because that mode is shown.
    EXPECT_EQ (monitor[2].words.message, "Note On 40 (E(2)), velocity 127, channel 1");
    EXPECT_EQ (monitor[2].words.button, 1);

    // With monitoring off the press is not listed, and the entries already there are kept.
    session->setMonitoring (false);
    ASSERT_TRUE (kdorn().press (2));
    VirtualDevices::bus()->flush();
    monitor.drain();
    EXPECT_EQ (monitor.size(), 3u);
    input.reset();
}
