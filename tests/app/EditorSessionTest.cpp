// The editor session: every edit one undo step that its listeners hear of, what the chosen unit
// has not been sent yet, the file flows' folder, the presses' matching.

#include "support/EditorStateFixture.h"
#include "support/Waits.h"

#include "app/EditorSession.h"
#include "app/SysexFile.h"
#include "devices/VirtualDevices.h"
#include "midi/DeviceImage.h"

#include "HeardSession.h"

class Session : public EditorStateTest
{
protected:
    void SetUp() override
    {
        EditorStateTest::SetUp();
        SteloPlus::setRestoreSettings (false);
        MappingEditor::resetAndStabilize();
        session = std::make_unique<EditorSession>();
        session->addListener (&heard);
    }

    void TearDown() override
    {
        session = nullptr;
        VirtualDevices::uninstall();
        EditorStateTest::TearDown();
    }

    std::unique_ptr<EditorSession> session;
    HeardSession heard;
};

TEST_F (Session, EveryEditIsOneStepThatTheListenersHearOf)
{
    const auto live = fileWith ("live.lumo", "<map mode=\"Live\"><controls><control id=\"3\" chan=\"7\" value=\"50\"/></controls></map>");
    const auto syx = settingsDir.getChildFile ("two.syx");
    ASSERT_TRUE (SysexFile::write ({ MappingEditor::messageFor (CtMode (4)), MappingEditor::messageFor (CtMode (2)) }, syx).wasOk());

    const struct
    {
        const char* step;
        std::function<void (EditorSession&)> edit;
        std::function<void()> before = [] {};
    } cases[] = {
        { "Mode", [] (EditorSession& s) { s.chooseMode (CtMode (3)); } },
        { "Trigger Mode", [] (EditorSession& s) { s.chooseTriggerMode (2); } },
        { "Device Status", [] (EditorSession& s) { s.chooseDeviceStatus (2); } },
        { "Channel", [] (EditorSession& s) { s.setChannel (3, 9); } },
        { "Value", [] (EditorSession& s) { s.setValue (3, 50); } },
        { "Channel for All Buttons", [] (EditorSession& s) { s.setChannelForAll (5); } },
        { "Reset", [] (EditorSession& s) { s.resetCurrentMode(); }, [] { MappingEditor::setChannel (2, 16); } },
        { "Load File", [&] (EditorSession& s) { EXPECT_TRUE (s.open (live).wasOk()); } },
        { "Import SysEx File", [&] (EditorSession& s) { EXPECT_TRUE (s.open (syx).wasOk()); } },
    };
    const auto start = MappingEditor::capture();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        session = nullptr;
        MappingEditor::restore (start);
        c.before();
        session = std::make_unique<EditorSession>();
        session->addListener (&heard);
        heard.changes.clear();

        const auto before = snapshot();
        c.edit (*session);
        const auto after = snapshot();
        EXPECT_FALSE (after == before) << "the edit changed nothing";
        EXPECT_EQ (session->undoNames(), juce::StringArray (c.step));
        EXPECT_TRUE (heard.any (EditorSession::maps));

        heard.changes.clear();
        ASSERT_TRUE (session->undo());
        EXPECT_TRUE (snapshot() == before);
        EXPECT_TRUE (heard.any (EditorSession::maps)) << "an undo is news too";
        EXPECT_FALSE (session->canUndo()) << "one step";
        ASSERT_TRUE (session->redo());
        EXPECT_TRUE (snapshot() == after);
    }
}

TEST_F (Session, AnEditThatChangesNothingIsNoStepAndNoNews)
{
    session->chooseMode (CtMode (0));    // already shown
    session->setChannel (1, state().getCurrentMap().getControlById (1).getProperty (Tags::chan));
    EXPECT_TRUE (session->open (fileWith ("bad.syx", "no sysex here")).failed());
    EXPECT_FALSE (session->canUndo());
    EXPECT_TRUE (heard.changes.empty());
}

TEST_F (Session, WhatIsUnsentIsKeptPerUnitAndMode)
{
    ASSERT_TRUE (VirtualDevices::install().wasOk());
    EXPECT_TRUE (session->unsentModes().isEmpty()) << "nothing is unsent without a unit";

    session->choosePort ("K-Dorn");
    EXPECT_TRUE (heard.any (EditorSession::port));
    EXPECT_EQ (session->unsentModes().size(), CtMode::count);

    heard.changes.clear();
    ASSERT_TRUE (session->sendData().wasOk());
    EXPECT_TRUE (heard.any (EditorSession::sent));
    EXPECT_FALSE (session->isCurrentModeUnsent());
    EXPECT_EQ (session->unsentModes().size(), CtMode::count - 1);

    session->choosePort ("K-Dorn (2)"); // another unit has been sent nothing
    EXPECT_TRUE (session->isCurrentModeUnsent());
    session->choosePort ("K-Dorn");
    EXPECT_FALSE (session->isCurrentModeUnsent());

    session->setChannel (1, 12);
    EXPECT_TRUE (session->isCurrentModeUnsent());
    session->undo();
    EXPECT_FALSE (session->isCurrentModeUnsent()) << "undone, the unit holds what is shown again";

    session->chooseMode (CtMode (5));
    EXPECT_TRUE (session->isCurrentModeUnsent()) << "each mode on its own";
}

TEST_F (Session, SendAllModesIsOneJobAtATime)
{
    ASSERT_TRUE (VirtualDevices::install().wasOk());
    session->choosePort ("K-Dorn");
    std::vector<juce::Result> results;
    ASSERT_TRUE (session->sendAllModes ([&results] (juce::Result r) { results.push_back (r); }));
    EXPECT_TRUE (heard.any (EditorSession::sending));
    EXPECT_TRUE (session->isSendingAll());
    EXPECT_FALSE (session->sendAllModes ({}));
    EXPECT_TRUE (session->sendData().failed()) << "the device takes one message at a time";

    ASSERT_TRUE (runLoopUntil ([&] { return ! results.empty(); }, 10000));
    runLoopUntil ([] { return false; }, 50);
    ASSERT_EQ (results.size(), 1u);
    EXPECT_TRUE (results[0].wasOk()) << results[0].getErrorMessage();
    EXPECT_TRUE (session->unsentModes().isEmpty());
    EXPECT_TRUE (heard.any (EditorSession::sent));
}

TEST_F (Session, AFileFlowRemembersItsFolderOnlyWhenItWorked)
{
    const auto folder = settingsDir.getChildFile ("maps");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    EXPECT_EQ (session->startFolder(), juce::File());

    const auto plain = fileWith ("plain", "a file, not a folder");
    EXPECT_TRUE (session->save (plain.getChildFile ("x.lumo")).failed());
    EXPECT_TRUE (session->exportWith (folder.getChildFile ("x.svg"), [] (const juce::File&) { return juce::Result::fail ("no"); }).failed());
    EXPECT_EQ (session->startFolder(), juce::File());

    ASSERT_TRUE (session->exportSysex (true, folder.getChildFile ("all.syx")).wasOk());
    EXPECT_EQ (session->startFolder(), folder);
    std::vector<MappingMessage> read;
    ASSERT_TRUE (SysexFile::read (folder.getChildFile ("all.syx"), read).wasOk());
    EXPECT_EQ (read.size(), (size_t) CtMode::count);

    EXPECT_EQ (EditorSession::withDefaultExtension (juce::File ("/t/a"), "syx").getFileName(), "a.syx");
    EXPECT_EQ (EditorSession::withDefaultExtension (juce::File ("/t/a.txt"), "syx").getFileName(), "a.txt");
}

TEST (SessionPresses, TheFirstButtonThatSendsTheSame)
{
    EditorSession::Assignment a;
    a.type = 9;
    a.channels = { 1, 1, 2, 1, 1, 1, 1, 1 };
    a.values = { 40, 41, 41, 43, 41, 45, 46, 47 };
    const struct
    {
        juce::MidiMessage message;
        std::optional<int> button;
    } cases[] = {
        { juce::MidiMessage (0x90, 41, 100), 2 },         // the first of buttons 2 and 5
        { juce::MidiMessage (0x91, 41, 1), 3 },           // channel 2
        { juce::MidiMessage (0x90, 41, 0), std::nullopt }, // a note on of velocity 0 is a release
        { juce::MidiMessage (0x80, 41, 64), std::nullopt },
        { juce::MidiMessage (0xB0, 41, 127), std::nullopt }, // another type
        { juce::MidiMessage (0x90, 42, 100), std::nullopt },
        { juce::MidiMessage (0xE0, 0, 64), std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.message.getRawData(), c.message.getRawDataSize()));
        EXPECT_EQ (EditorSession::matchingButton (c.message, a), c.button);
    }
    EXPECT_EQ (EditorSession::describe (juce::MidiMessage (0xB3, 20, 0)), "CC 20, channel 4");
    EXPECT_EQ (EditorSession::describe (juce::MidiMessage (0xC0, 7)), "Program 7, channel 1");
    EXPECT_EQ (EditorSession::describe (juce::MidiMessage (0x90, 7, 0)), "");
}


TEST_F (Session, APressMatchesTheShownModesButtons)
{
    session->chooseMode (CtMode (5)); // CC: every button a controller
    session->setChannel (4, 3);
    const auto shown = EditorSession::shownAssignment();
    EXPECT_EQ (shown.type, 11);
    const auto m = juce::MidiMessage::controllerEvent (3, shown.values[3], 127);
    EXPECT_EQ (EditorSession::matchingButton (m, shown), 4);
}
