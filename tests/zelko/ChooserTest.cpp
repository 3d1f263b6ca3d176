/*
 * Exercises the two choosers that the upgrade wizard shows in a dialog, one for a MIDI port and
 * one for a firmware version, together with the list of port names. Fake ports or a small
 * catalogue tree supply the entries, a modal loop takes the button press, and the tests compare
 * the modal result with what the chooser holds. OK ends the loop with 1, and the choice is read
 * from the chooser afterwards. The fake ports and the firmware base address are set through static
 * calls and outlast a chooser, so they are put back for the tests that follow.
 */
#include "ports/MidiPorts.h"
#include "support/FakePorts.h"
#include "ports/PortNames.h"
#include "widgets/PortChooser.h"
#include "zelko/FirmwareSelectComponent.h"
#include "upgrade/FirmwareServer.h"

#include "support/MessageThreadWatchdog.h"

#include <gtest/gtest.h>

namespace
{
    struct Ports
    {
        explicit Ports (juce::StringArray in, juce::StringArray out = {})
        {
            // The fake takes outputs first, the reverse of this constructor, where inputs lead so
            // that a test can leave the outputs out.
            FakePorts::install (std::move (out), std::move (in));
        }
        // Tests declare this object before their chooser, so the fake ports are still installed
        // while the chooser is destroyed.
        ~Ports() { MidiPorts::install (nullptr); }
    };

    /** Hosts a chooser as the wizard does. Its close button ends the modal run with 0: off the
        desktop, hiding alone would not, as it does for a dialog on screen. */
    struct Dialog : juce::DialogWindow
    {
        explicit Dialog (juce::Component& content) : juce::DialogWindow ("Chooser", juce::Colours::grey, true, false)
        {
            // The window takes its size from the content but does not own it: the chooser is a
            // local of the test, declared first and so destroyed last.
            setContentNonOwned (&content, true);
            setVisible (true);
        }
        void closeButtonPressed() override
        {
            ++closes;
            setVisible (false);
            exitModalState (0);
        }

        /** Presses the button and returns the modal result. */
        int runPressing (juce::Button& button)
        {
            // triggerClick only posts the click, so it is delivered once the modal loop below
            // runs, when there is a modal state for the handler to end.
            button.triggerClick();
            return runModalLoop();
        }

        int closes = 0;
    };

    // Searches direct children only. A miss throws, which GoogleTest reports as a failure of that
    // test.
    juce::TextButton& button (juce::Component& panel, const juce::String& text)
    {
        for (auto* c : panel.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == text)
                return *b;
        throw std::runtime_error ("no button " + text.toStdString());
    }

    juce::ComboBox& list (juce::Component& panel)
    {
        for (auto* c : panel.getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (c))
                return *box;
        throw std::runtime_error ("no list");
    }

    // Two versions of one product. The second image path contains spaces, which the address test
    // relies on.
    juce::ValueTree catalogue()
    {
        juce::ValueTree t ("firmwares");
        for (auto [version, fw] : { std::pair ("1.02", "kdorn/k_dorn_1.02.bin"), std::pair ("1.03", "kdorn/k dorn 1.03.bin") })
            t.appendChild (juce::ValueTree ("firmware", { { "pid", 81 }, { "name", "K-Dorn" }, { "version", version }, { "fw", fw } }), nullptr);
        return t;
    }
} // namespace

// Repeated names are told apart by the port layer; letter case keeps names apart.
TEST (DeviceHelpers, ListsRepeatedNamesNumberedAndDropsBlankNamesKeepingOrder)
{
    Ports ports ({ "K-Dorn", "", "K-Dorn", "  ", "k-dorn" }, { "Out B", "Out A", "Out B", "\t" });

    // The argument false asks for inputs, true for outputs. Of the five inputs here, the empty and
    // the two-space names drop out and three remain.
    EXPECT_EQ (zelko::DeviceHelpers::getDeviceNames (false), juce::StringArray ("K-Dorn", "K-Dorn (2)", "k-dorn"));
    EXPECT_EQ (zelko::DeviceHelpers::getDeviceNames (true), juce::StringArray ("Out B", "Out A", "Out B (2)"));
}

TEST (DeviceSelectComponent, ListsInputPortsAndOkGivesTheFirstUntouched)
{
    Ports ports ({ "K-Dorn", "", "Zelko firmware upgrade", "K-Dorn" }, { "Only an output" });
    zelko::DeviceSelectComponent chooser;

    auto& box = list (chooser);
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (1), "Zelko firmware upgrade");
    EXPECT_EQ (box.getItemText (2), "K-Dorn (2)");
    // Item ids are the index plus one, because a ComboBox keeps id 0 for "nothing selected".
    EXPECT_EQ (box.getItemId (1), 2);
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
    EXPECT_EQ (chooser.getName(), "DeviceSelectComponent");

    Dialog dialog (chooser);
    EXPECT_EQ (dialog.runPressing (button (chooser, "OK")), 1);
    EXPECT_EQ (chooser.deviceName, "K-Dorn");
}

TEST (DeviceSelectComponent, AChangedSelectionIsTheChoice)
{
    Ports ports ({ "K-Dorn", "Zelko firmware upgrade" });
    zelko::DeviceSelectComponent chooser;
    Dialog dialog (chooser);

    // The synchronous notification runs the list's listeners before OK is pressed.
    list (chooser).setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (dialog.runPressing (button (chooser, "OK")), 1);
    EXPECT_EQ (chooser.deviceName, "Zelko firmware upgrade");
}

// A result of 1 does not prove that a port was chosen: with no ports, a caller also has to check
// deviceName for empty.
TEST (DeviceSelectComponent, NoPortsGiveAnEmptyNameAndOkStillEndsWithOne)
{
    Ports ports ({});
    zelko::DeviceSelectComponent chooser;
    Dialog dialog (chooser);

    EXPECT_EQ (list (chooser).getNumItems(), 0);
    EXPECT_TRUE (chooser.deviceName.isEmpty());
    EXPECT_EQ (dialog.runPressing (button (chooser, "OK")), 1);
}

TEST (DeviceSelectComponent, CancelClosesTheDialogAfterAPause)
{
    Ports ports ({ "K-Dorn" });
    zelko::DeviceSelectComponent chooser;
    Dialog dialog (chooser);

    // The pause is a timed continuation, not a wait on the message thread.
    MessageThreadWatchdog watchdog;
    const MessageThreadWatchdog::Watch watch ("the chooser's Cancel");
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Any result but 1 means no choice. The single close counted below shows that Cancel went
    // through the dialog's closeButtonPressed.
    EXPECT_NE (dialog.runPressing (button (chooser, "Cancel")), 1);
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 300.0);
    EXPECT_EQ (dialog.closes, 1);
}

TEST (FirmwareSelectComponent, ListsNameAndVersionAndGivesTheChosenImagesAddress)
{
    ASSERT_TRUE (zelko::FirmwareServer::setBaseUrl ("https://staging.example/fw/").wasOk());
    auto tree = catalogue();
    zelko::FirmwareSelectComponent chooser (tree);
    tree.removeAllChildren (nullptr); // the chooser keeps its own copy

    auto& box = list (chooser);
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "K-Dorn v1.02");
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemText (1), "K-Dorn v1.03");
    EXPECT_EQ (box.getItemId (1), 2);
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
    // The first entry's address is available before any click: base address plus the entry's "fw"
    // path.
    EXPECT_EQ (chooser.getDownloadUrl().toString (false), "https://staging.example/fw/kdorn/k_dorn_1.02.bin");

    box.setSelectedItemIndex (1, juce::sendNotificationSync);
    Dialog dialog (chooser);
    EXPECT_EQ (dialog.runPressing (button (chooser, "OK")), 1);
    // The spaces of the path are still plain here, not escaped as %20.
    EXPECT_EQ (chooser.getDownloadUrl().toString (false), "https://staging.example/fw/kdorn/k dorn 1.03.bin");
    zelko::FirmwareServer::reset();
}

TEST (FirmwareSelectComponent, EntriesWithMissingTextsAndAnEmptyCatalogue)
{
    juce::ValueTree bare ("firmwares");
    bare.appendChild (juce::ValueTree ("firmware"), nullptr);
    zelko::FirmwareSelectComponent one (bare);
    // The text is name, " v" and version, so with both properties missing only the middle part is
    // left.
    EXPECT_EQ (list (one).getItemText (0), " v");

    zelko::FirmwareSelectComponent none (juce::ValueTree ("firmwares"));
    EXPECT_EQ (list (none).getNumItems(), 0);
    // With nothing to select, the address is wholly empty rather than the bare base address.
    EXPECT_TRUE (none.getDownloadUrl().isEmpty());
}

TEST (FirmwareSelectComponent, CancelClosesTheDialogAtOnce)
{
    zelko::FirmwareSelectComponent chooser (catalogue());
    Dialog dialog (chooser);

    EXPECT_NE (dialog.runPressing (button (chooser, "Cancel")), 1);
    EXPECT_EQ (dialog.closes, 1);
}

TEST (Choosers, LayoutPutsTheListMidwayAndTheButtonsBottomRight)
{
    Ports ports ({ "K-Dorn" });
    zelko::DeviceSelectComponent device;
    zelko::FirmwareSelectComponent firmware (catalogue());

    for (juce::Component* panel : { (juce::Component*) &device, (juce::Component*) &firmware })
    {
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
        // The list spans the width less 8 on either side (300 - 16 = 284), and its lower edge is
        // at half the height (76 + 24 = 100).
        EXPECT_EQ (list (*panel).getBounds(), juce::Rectangle<int> (8, 76, 284, 24));
        // The pair ends 10 short of the right and bottom edges: Cancel reaches 190 + 100 = 290 and
        // 160 + 30 = 190, and OK ends where Cancel begins.
        EXPECT_EQ (button (*panel, "OK").getBounds(), juce::Rectangle<int> (90, 160, 100, 30));
        EXPECT_EQ (button (*panel, "Cancel").getBounds(), juce::Rectangle<int> (190, 160, 100, 30));
    }

    // Narrower than two buttons: "Cancel" keeps its width, "OK" gets the rest.
    device.setSize (150, 20);
    // The margin of 10 still holds, so Cancel ends at 150 - 10 = 140 and at 20 - 10 = 10, its
    // height cut to the panel's 20. OK gets 150 - 100 = 50 and ends at Cancel's left edge, 40,
    // which puts its own left edge at -10.
    EXPECT_EQ (button (device, "Cancel").getBounds(), juce::Rectangle<int> (40, -10, 100, 20));
    EXPECT_EQ (button (device, "OK").getBounds(), juce::Rectangle<int> (-10, -10, 50, 20));
}
