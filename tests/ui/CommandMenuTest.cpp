// The command menu: send all modes, SysEx files, the sheet, one channel for all buttons, and the
// mark on "Send Data" while the current mode is not yet sent.

#include "EditorFixture.h"

#include "window/DisplayScale.h"

#include "app/MappingEditor.h"
#include "devices/VirtualDevices.h"
#include "support/AccessibilityRead.h"
#include "support/TraceReader.h"
#include "midi/DeviceImage.h"
#include "widgets/PortChooser.h"
#include "ui/EditorCommands.h"
#include "ui/QuickChoice.h"

namespace
{
    // The ellipsis is given as UTF-8 bytes through CharPointer_UTF8 because juce::String's plain
    // const char* constructor expects ASCII.
    juce::String ellipsis (const char* text) { return juce::String (text) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")); }

    // One string out of the image bytes in hex and the whole tree of modes as one-line XML.
    // Comparing two such strings shows whether an action touched either of them, including maps of
    // modes that are not current.
    juce::String editorText (ContentComponent&)
    {
        return juce::String::toHexString (curr, imageSize) + "\n"
               + SteloPlus::singletonHolder.get()->getModes().toXmlString (juce::XmlElement::TextFormat().singleLine());
    }
} // namespace

// PanelTest with the virtual MIDI devices beneath it, so that what is sent can be read back from
// the device that got it.
class CommandMenu : public PanelTest
{
protected:
    void SetUp() override
    {
        // The devices come first, so they are there by the time the panel is built. If this
        // assertion fails, the base SetUp is skipped and GoogleTest leaves out the test body, but
        // TearDown still runs.
        ASSERT_TRUE (VirtualDevices::install().wasOk());
        PanelTest::SetUp();
    }

    void TearDown() override
    {
        // The panel goes first, while the devices and the editor state it works with still exist.
        panel = nullptr;
        VirtualDevices::uninstall(); // before the bus goes with the editor state's teardown
        PanelTest::TearDown();
    }

    // Calls the panel's handler directly, so no focus is needed. The text character is 0: a
    // command has to match by key code and modifiers. The result is whether the panel took the
    // key.
    bool key (int code, int mods) { return panel->keyPressed (juce::KeyPress (code, juce::ModifierKeys (mods), 0)); }

    // Leaves the mode that is current at the call as sent to the port, so choose the mode first.
    // The notice from that send is cleared, so later counts of prompts.shown start at zero.
    void connect (const juce::String& port) { state().setCurrentOutputDevice (port); click (ui().sendBtn); prompts.shown.clear(); }

    // The mark is a colour set on the button itself; isColourSpecified does not count one that
    // comes from the look-and-feel.
    bool marked() { return ui().sendBtn.isColourSpecified (juce::TextButton::buttonColourId); }

    /** Runs the message loop until Send All Modes has said how it ended. */
    void waitForSendAll()
    {
        // Bounded to 300 turns, so a job that does not end fails the check below instead of
        // hanging the run.
        for (int i = 0; i < 300 && panel->getSession().isSendingAll(); ++i)
            pump (10);
        ASSERT_FALSE (panel->getSession().isSendingAll());
    }

    // Ctrl on Linux and Windows, Cmd on macOS.
    static constexpr int command = juce::ModifierKeys::commandModifier;
    static constexpr int commandShift = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;
};

TEST_F (CommandMenu, ListsTheCommandsWithTheirShortcuts)
{
    struct Entry
    {
        juce::String text, shortcut;
        bool enabled;
    };
    std::vector<Entry> entries;
    const auto menu = panel->commandMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators are dropped, so an index counts commands: 8 is "Undo", 10 "Language" and 11
        // "Scale". Entries that open a submenu get "(menu)" in place of a shortcut, which lets the
        // check for a non-empty shortcut below cover the whole list.
        if (! item.isSeparator)
            entries.push_back ({ item.text, item.subMenu != nullptr ? "(menu)" : item.shortcutKeyDescription, item.isEnabled });
    }

    const juce::String expected[] = { "Send All Modes", ellipsis ("Export SysEx File"), ellipsis ("Import SysEx File"),
                                      ellipsis ("Export Sheet"), ellipsis ("Channel for All Buttons"), ellipsis ("Check Unit"),
                                      "MIDI Monitor", "Send Changes at Once", "Undo", "Redo", "Language", "Scale" };
    // Fatal, because the loop and the fixed indices below rely on both lists having the same
    // length.
    ASSERT_EQ (entries.size(), std::size (expected)) << "no port chosen: no line on what is unsent";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].text, expected[i]);
        EXPECT_TRUE (entries[i].shortcut.isNotEmpty()) << entries[i].text;
    }
    EXPECT_EQ (entries[entries.size() - 2].shortcut, "(menu)");
    EXPECT_EQ (entries.back().shortcut, "(menu)");
    EXPECT_FALSE (entries[8].enabled) << "nothing to undo yet";

    // Each shortcut runs its command: Ctrl+K asks for the channel.
    prompts.dialogAnswers.push_back ([] (juce::Component&) { return 0; });
    // The answer has to be queued before the key, as the dialog opens within this call. It is 0, a
    // cancel, so the check leaves the channels as they were.
    EXPECT_TRUE (key ('k', command));
    EXPECT_EQ (prompts.last().title, "Channel for All Buttons");

    // Shift+F10 opens it on the screen.
    accessibility::ignoreXErrorsAsTheApplicationDoes();
    // Makes the panel a window of its own, without decorations, for the menu to open on.
    panel->addToDesktop (0);
    panel->setVisible (true);
    // Without a window manager nothing has the focus, and JUCE closes a menu of a process in the
    // background at its next timer tick: it is looked for at once.
    EXPECT_TRUE (key (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier));
    // dismissAllActiveMenus returns whether a menu was open, so this line is both the check and
    // the clean-up.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu on the screen";
    // Lets the dismissed menu finish on the message loop before the panel is torn down.
    pump (50);
}

TEST_F (CommandMenu, ChannelForAllButtonsIsOneStep)
{
    // With control 2 selected, the channel selector shows a value that must follow the command.
    clickControl (2);
    const auto before = editorText (*panel);
    // Runs in place of the dialog's loop, and its return value is the dialog's result. The result
    // is the channel itself; that leaves 0 free to mean cancel, since channels start at 1.
    prompts.dialogAnswers.push_back ([] (juce::Component& content) {
        auto& choice = dynamic_cast<QuickChoice&> (content);
        choice.getChannelList().setSelectedId (12);
        return choice.getChannelList().getSelectedId(); // what "Set" returns
    });
    panel->runCommand (EditorCommands::channelForAll);

    for (int id = 1; id <= 8; ++id)
    {
        EXPECT_EQ (controlProperty (id, Tags::chan), 12) << id;
        // The map holds channels as 1 to 16 and the image as 0 to 15, so channel 12 is byte 11.
        EXPECT_EQ (curr[ImageOffset::channels + id - 1], 11) << id;
    }
    EXPECT_EQ (ui().chanBox.getText(), "12") << "the selected control's selector follows";

    EXPECT_TRUE (panel->getSession().undo());
    EXPECT_EQ (editorText (*panel), before);
    // The first undo has already put back all eight channels, and a second finds nothing left. One
    // step per control would have left seven.
    EXPECT_FALSE (panel->getSession().undo()) << "one step";

    prompts.dialogAnswers.push_back ([] (juce::Component&) { return 0; }); // Cancel
    panel->runCommand (EditorCommands::channelForAll);
    EXPECT_EQ (editorText (*panel), before);
}

TEST_F (CommandMenu, ImportIsOneStepAndABadFileChangesNothing)
{
    chooseMode (3);
    panel->runCommand (EditorCommands::channelForAll); // cancelled: no step
    prompts.dialogAnswers.push_back ([] (juce::Component&) { return 1; });
    // Queued without an extension; the file looked for below is "sam.syx".
    prompts.fileAnswers.push_back (settingsDir.getChildFile ("sam"));
    panel->runCommand (EditorCommands::exportSysex);
    const auto file = settingsDir.getChildFile ("sam.syx");
    // 40 bytes is one message, which the offsets of the damaged file below build on.
    ASSERT_EQ (file.getSize(), 40) << "the extension is added";
    EXPECT_EQ (prompts.chooserFolder, juce::File()) << "no folder before the first file";
    const auto exported = editorText (*panel);

    // Leaves the exported mode, so the import has to change the current mode as well as the
    // values.
    chooseMode (0);
    const auto beforeImport = editorText (*panel);

    // Refused files: a message beside a bad one, and nothing changes, not even the undo history.
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    const juce::MemoryBlock whole (data);
    // Gives 79 bytes: a whole message at 0 to 39 and a second one at 40 that lacks its last byte.
    // The first would load by itself, so this shows that one bad message refuses the whole file.
    data.append (whole.getData(), 39); // never from the block itself: growing it moves its bytes
    const auto bad = settingsDir.getChildFile ("bad.syx");
    ASSERT_TRUE (bad.replaceWithData (data.getData(), data.getSize()));
    // Counted beside the text comparison, because a step that changes nothing would not show in
    // editorText.
    const int stepsBefore = panel->getSession().undoNames().size();
    prompts.fileAnswers.push_back (bad);
    panel->runCommand (EditorCommands::importSysex);
    EXPECT_EQ (prompts.last().title, "Import SysEx File");
    EXPECT_EQ (prompts.last().text, "Could not load SysEx file: the message at byte 40 is cut off");
    EXPECT_EQ (editorText (*panel), beforeImport);
    EXPECT_EQ (panel->getSession().undoNames().size(), stepsBefore);

    prompts.fileAnswers.push_back (file);
    panel->runCommand (EditorCommands::importSysex);
    // The text includes the tree's current mode, so the import restores that too, and the single
    // undo below takes both back.
    EXPECT_EQ (editorText (*panel), exported);
    EXPECT_EQ (ui().modeBox.getText(), "Samplitude/Cubase");
    EXPECT_EQ (prompts.chooserFolder, settingsDir) << "the folder used last";

    EXPECT_TRUE (panel->getSession().undo());
    EXPECT_EQ (editorText (*panel), beforeImport);
}

TEST_F (CommandMenu, SendAllModesReachesTheDeviceWithOneNotice)
{
    chooseMode (1);
    connect ("K-Dorn");
    panel->runCommand (EditorCommands::sendAll);
    waitForSendAll();

    // One notice for the whole job, not one per mode; connect has cleared the one from its own
    // send.
    ASSERT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (prompts.last().title, "Send All Modes");
    EXPECT_EQ (prompts.last().text, "Done!");
    auto& kdorn = *VirtualDevices::kdorn();
    for (int m = 0; m < CtMode::count; ++m)
    {
        // Fatal, as the optional is dereferenced two lines down.
        ASSERT_TRUE (kdorn.lastMapping (m).has_value()) << m;
        const auto expected = MappingEditor::messageFor (m);
        // Compares as many bytes as the expected message has, so the device's copy must be at
        // least that long.
        EXPECT_TRUE (std::equal (expected.begin(), expected.end(), kdorn.lastMapping (m)->begin())) << m;
    }
    EXPECT_TRUE (panel->getSession().unsentModes().isEmpty());

    // A port that has gone: one notice with its failure.
    VirtualDevices::kdorn()->detachPorts();
    panel->runCommand (EditorCommands::sendAll);
    waitForSendAll();
    EXPECT_EQ (prompts.last().text, "K-Dorn: device does not exist");
    // Two in total since connect: the failed run adds a single notice, however many modes were
    // waiting.
    EXPECT_EQ (prompts.shown.size(), 2u);
}

// Timed from the trace as the device sees it: the job's timer must not send on every tick. Send
// Data pressed meanwhile is not taken (the device takes one message at a time): nothing goes out
// beside the job's seven and no second notice shows.
TEST_F (CommandMenu, SendAllModesIsPacedAndSendDataWaitsForIt)
{
    // Mode 2 is made current because the job treats the current mode differently: see the order
    // checked below.
    chooseMode (2);
    connect ("K-Dorn");
    std::vector<juce::String> expected;
    // Indexed by mode number, not by sending order. The hex is in upper case to match the trace's.
    for (int m = 0; m < CtMode::count; ++m)
    {
        const auto message = MappingEditor::messageFor (m);
        expected.push_back (juce::String::toHexString (message.data(), (int) message.size()).toUpperCase());
    }

    const auto trace = settingsDir.getChildFile ("trace.txt");
    // Tracing starts after connect, so the message sent there is not among the seven.
    ASSERT_TRUE (MidiPorts::setTraceFile (trace));
    panel->runCommand (EditorCommands::sendAll);
    ASSERT_TRUE (panel->getSession().isSendingAll());
    click (ui().sendBtn);
    EXPECT_TRUE (panel->getSession().isSendingAll()) << "Send All Modes ended before Send Data was pressed: nothing was tried";
    waitForSendAll();
    // An empty file ends the trace before it is read.
    MidiPorts::setTraceFile ({});

    const auto traced = readTrace (trace);
    ASSERT_EQ (traced.size(), 7u);
    // The other modes go in number order and the current one, 2, goes last, so the last message
    // the device gets is the mode the editor shows.
    const int order[] = { 0, 1, 3, 4, 5, 6, 2 };
    for (size_t i = 0; i < traced.size(); ++i)
    {
        EXPECT_EQ (traced[i].bytes, expected[(size_t) order[i]]) << i;
        if (i > 0)
        {
            // At least 20 ms from one message to the next; the first has no predecessor to measure
            // from.
            EXPECT_GE (traced[i].seconds - traced[i - 1].seconds, 0.020) << "between messages " << i - 1 << " and " << i;
        }
    }
    ASSERT_EQ (prompts.shown.size(), 1u);
    EXPECT_EQ (prompts.last().title, "Send All Modes");
    EXPECT_EQ (prompts.last().text, "Done!");
    // The job sent the current mode too, which counts like a press of Send Data.
    EXPECT_FALSE (marked());
}

TEST_F (CommandMenu, SendDataIsMarkedUntilTheCurrentModeIsSent)
{
    auto& send = ui().sendBtn;
    EXPECT_FALSE (marked()) << "no port chosen";

    state().setCurrentOutputDevice ("K-Dorn");
    chooseMode (2);
    EXPECT_TRUE (marked());
    EXPECT_EQ (send.getDescription(), "Not yet sent to K-Dorn");

    click (send);
    EXPECT_FALSE (marked());
    // Once the mode is sent, the description falls back to the button's tooltip.
    EXPECT_EQ (send.getDescription(), send.getTooltip());
    // Send Data covers the current mode only: "Logic" is the one name not in the list.
    EXPECT_EQ (panel->getSession().unsentModes(), (juce::StringArray { "GTR", "Ableton Live", "Samplitude/Cubase", "Note", "CC", "Program" }));

    clickControl (1);
    choose (ui().valueBox, 64);
    EXPECT_TRUE (marked()) << "an edit after the send";
    EXPECT_TRUE (panel->getSession().undo());
    // The mark depends on whether the content equals what was last sent, not on whether an edit
    // took place. Going back to the sent values, by undo here or by choosing the old trigger mode
    // below, clears it.
    EXPECT_FALSE (marked()) << "undone back to what was sent";

    choose (ui().trigModeBox, 1);
    EXPECT_TRUE (marked()) << "the trigger mode travels with the message";
    choose (ui().trigModeBox, 0);
    EXPECT_FALSE (marked());

    // Another port has been sent nothing.
    prompts.dialogAnswers.push_back ([] (juce::Component& content) {
        // The choice is read from the component's deviceName once the dialog has returned 1.
        dynamic_cast<DeviceSelectComponent&> (content).deviceName = "Other";
        return 1;
    });
    click (ui().connectBtn);
    ASSERT_EQ (state().getCurrentOutputDevice(), "Other");
    EXPECT_TRUE (marked());
    EXPECT_EQ (send.getDescription(), "Not yet sent to Other");
}

TEST_F (CommandMenu, AScaleFromTheMenuAppliesAtOnceAndKeepsTheLayout)
{
    const auto menu = panel->commandMenu();
    juce::PopupMenu::Item scale;
    // The item is copied out, and the copy has its own submenu, so it stays usable after the
    // iterator is gone.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Scale")
            scale = it.getItem();
    ASSERT_NE (scale.subMenu, nullptr);

    // 0 stands for not found, as JUCE keeps that id for a menu closed without a choice.
    int id125 = 0;
    for (juce::PopupMenu::MenuItemIterator it (*scale.subMenu); it.next();)
        if (it.getItem().text == "125%")
            id125 = it.getItem().itemID;
    ASSERT_NE (id125, 0);

    const auto before = panel->parts().sendBtn.getBounds();
    // The entries of the submenu go through runCommand like the other commands.
    panel->runCommand (id125);
    EXPECT_NEAR (DisplayScale::total(), 1.25, 1.0e-6);
    // Sizes inside the panel are in logical pixels. The desktop's factor is applied on top of
    // them, so the layout has the same numbers at 125%.
    EXPECT_EQ (panel->getLocalBounds(), juce::Rectangle<int> (0, 0, 864, 438));
    EXPECT_EQ (panel->parts().sendBtn.getBounds(), before);
    EXPECT_EQ (state().getPreference ("scale"), "125");
    // The factor belongs to the process-wide Desktop and would otherwise carry over into later
    // tests.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}
