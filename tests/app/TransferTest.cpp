/*
 * Tests Send Data from the editor's state to the unit, using virtual K-Dorn devices in place of
 * hardware. A test chooses a mode and an output device by name, calls sendCurrentMapping() and
 * then looks at what the virtual unit received or at the error text. The port service is shared by
 * the whole process, so ports and options that a test swaps in have to be taken out again.
 */
#include "support/EditorStateFixture.h"

#include "app/MappingEditor.h"
#include "devices/VirtualDevices.h"

#include "support/FakePorts.h"

#include <LumoBuildConfig.h>

namespace
{
} // namespace

// Adds an installed virtual unit and a reset mapping to the editor state fixture, so each test
// starts with a reachable device named "K-Dorn".
class Transfer : public EditorStateTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, since resetAndStabilize() below works on the editor state
        // that it prepares.
        EditorStateTest::SetUp();
        ASSERT_TRUE (VirtualDevices::install().wasOk());
        MappingEditor::resetAndStabilize();
    }

    void TearDown() override
    {
        // The reverse of SetUp(): the devices go before the editor state does.
        VirtualDevices::uninstall();
        EditorStateTest::TearDown();
    }

    // Dereferences what VirtualDevices hands out, so it may be used only while the devices are
    // installed.
    static KDornDevice& kdorn() { return *VirtualDevices::kdorn(); }
};

TEST_F (Transfer, SendsTheImageStampedWithTheModeByteForByte)
{
    MappingEditor::chooseMode (1);
    MappingEditor::chooseTriggerMode (2);
    state().setCurrentOutputDevice ("K-Dorn");
    ASSERT_TRUE (state().sendCurrentMapping().wasOk());

    // Bytes 6 to 13 are the channels, where 0 means channel 1, and bytes 14 to 21 are the values,
    // 40 to 47 for "Live". Trigger mode 2 appears as 0x55 at byte 23, and the mode number 1 stands
    // at byte 29. F7 at byte 39 completes the 40 bytes.
    const KDornDevice::Mapping expected { 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x4E, 0x4E,
                                          0, 0, 0, 0, 0, 0, 0, 0,
                                          40, 41, 42, 43, 44, 45, 46, 47,
                                          9, 0x55, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7 };
    EXPECT_EQ (kdorn().lastMapping (1), expected);
    EXPECT_EQ (kdorn().acceptedCount(), 1);
    EXPECT_EQ (kdorn().rejectedCount(), 0);
}

TEST_F (Transfer, ModeCcCarriesItsModeAndTypeAndRepeatsIdentically)
{
    MappingEditor::chooseMode (5);
    state().setCurrentOutputDevice ("K-Dorn");
    ASSERT_TRUE (state().sendCurrentMapping().wasOk());
    // Kept by value, so that it can be compared with what the unit holds after the second send.
    const auto first = kdorn().lastMapping (5);
    ASSERT_TRUE (state().sendCurrentMapping().wasOk());

    ASSERT_TRUE (first.has_value());
    // Byte 29 carries the mode number and byte 22 the message type, which is 11 for this mode.
    EXPECT_EQ ((*first)[29], 5);
    EXPECT_EQ ((*first)[22], 11);
    EXPECT_EQ (kdorn().lastMapping (5), first);
    EXPECT_EQ (kdorn().acceptedCount(), 2);
}

TEST_F (Transfer, TheImageAndStateAreNotChangedBySending)
{
    MappingEditor::chooseMode (3);
    state().setCurrentOutputDevice ("K-Dorn");
    // Taken after the mode and device are chosen, so that only changes made by the sending itself
    // can show up.
    const auto before = snapshot();
    ASSERT_TRUE (state().sendCurrentMapping().wasOk());
    EXPECT_TRUE (snapshot() == before);
}

TEST_F (Transfer, FailureTexts)
{
    EXPECT_EQ (state().sendCurrentMapping().getErrorMessage(), "No device selected");

    // Names are matched with upper and lower case: "k-dorn" does not reach the installed "K-Dorn".
    state().setCurrentOutputDevice ("k-dorn");
    EXPECT_EQ (state().sendCurrentMapping().getErrorMessage(), "k-dorn: device does not exist");

    // Ports that exist but cannot be opened.
    VirtualDevices::uninstall();
    const auto ports = FakePorts::install ({ "Other", "K-Dorn" });

    state().setCurrentOutputDevice ({});
    EXPECT_EQ (state().sendCurrentMapping().getErrorMessage(), "No device selected");
    // With no device chosen, the call ends before it asks for the list of ports.
    EXPECT_EQ (ports->outputListReads, 0);

    state().setCurrentOutputDevice ("K-Dorn");
    EXPECT_EQ (state().sendCurrentMapping().getErrorMessage(), "K-Dorn: could not open device");
    // Takes the fake ports out again, so that the following tests do not find them.
    MidiPorts::install (nullptr);
}

TEST_F (Transfer, ReachesTheChosenOfTwoIdenticalUnitsAndFollowsItWhileItStaysPlugged)
{
    VirtualDevices::Setup setup;
    setup.units = 3;
    // Replaces the single unit from SetUp() with three of the same name, which only their numbers
    // tell apart.
    ASSERT_TRUE (VirtualDevices::install (setup).wasOk());
    MidiPorts::keepUnitNumbers (true); // as the editor does
    EXPECT_EQ (MidiPorts::service().getOutputNames(), juce::StringArray ({ "K-Dorn", "K-Dorn (2)", "K-Dorn (3)" }));

    state().setCurrentOutputDevice ("K-Dorn (2)");
    ASSERT_TRUE (state().sendCurrentMapping().wasOk());
    EXPECT_EQ (VirtualDevices::kdorn (1)->acceptedCount(), 0);
    EXPECT_EQ (VirtualDevices::kdorn (2)->acceptedCount(), 1);
    EXPECT_EQ (VirtualDevices::kdorn (3)->acceptedCount(), 0);

    // The first unit unplugged: the chosen one keeps its name and stays the one reached.
    VirtualDevices::kdorn (1)->detachPorts();
    // The numbers are not closed up after a unit goes. If "K-Dorn (3)" moved up to "K-Dorn (2)",
    // the next send would reach the wrong unit.
    EXPECT_EQ (MidiPorts::service().getOutputNames(), juce::StringArray ({ "K-Dorn (2)", "K-Dorn (3)" }));
    ASSERT_TRUE (state().sendCurrentMapping().wasOk());
    EXPECT_EQ (VirtualDevices::kdorn (2)->acceptedCount(), 2);
    EXPECT_EQ (VirtualDevices::kdorn (3)->acceptedCount(), 0);

    // The chosen unit unplugged: nothing else is reached in its place.
    VirtualDevices::kdorn (2)->detachPorts();
    // The error names the chosen unit, and the count below shows that the mapping did not go to
    // the one still plugged in.
    EXPECT_EQ (state().sendCurrentMapping().getErrorMessage(), "K-Dorn (2): device does not exist");
    EXPECT_EQ (VirtualDevices::kdorn (3)->acceptedCount(), 0);
    MidiPorts::keepUnitNumbers (false);
}
