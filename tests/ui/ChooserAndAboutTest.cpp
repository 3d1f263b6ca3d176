#include "EditorFixture.h"

#include "support/SlowPorts.h"

#include "ports/VirtualBus.h"
#include "ui/AboutComponent.h"
#include "widgets/PortChooser.h"

#include <LumoBuildConfig.h>

namespace
{
    juce::StringArray offered (DeviceSelectComponent& chooser)
    {
        juce::StringArray names;
        auto& box = chooser.getDeviceBox();
        for (int i = 0; i < box.getNumItems(); ++i)
            names.add (box.getItemText (i));
        return names;
    }

    /** Its close button ends the modal state with 0, as hiding a launched dialog on screen does. */
    struct ClosingDialog : juce::DialogWindow
    {
        using juce::DialogWindow::DialogWindow;
        // JUCE's own version only asserts: a window with a close button has to say itself what
        // closing does.
        void closeButtonPressed() override { exitModalState (0); }
    };

    /** The chooser in a dialog window that is modal but never shown on screen. */
    struct ModalChooser
    {
        // The last argument keeps the dialog off the desktop; the true before it lets Escape act
        // as the close button.
        ModalChooser() : dialog ("Select your device", juce::Colours::lightgrey, true, false)
        {
            // Non-owned, as the chooser is a member that the dialog must not delete; true sizes
            // the dialog to it.
            dialog.setContentNonOwned (&chooser, true);
            // The callback runs from the message loop, not within exitModalState(), so a test must
            // pump before it reads the result.
            dialog.enterModalState (false, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }));
        }

        ~ModalChooser() { dialog.clearContentComponent(); }

        bool isOpen() const { return dialog.isCurrentlyModal (false); }

        // Declared before the dialog, so it outlives the dialog that shows it.
        DeviceSelectComponent chooser;
        ClosingDialog dialog;
        // Stays -1 until the dialog ends, which tells a dialog still open from Cancel (0) and
        // Connect (1).
        int result = -1;
    };
} // namespace

class ChooserTest : public EditorUiTest
{
protected:
    void ports (juce::StringArray names) { FakePorts::install (std::move (names)); }
};

// A repeated name is a second unit, told apart by its number.
TEST_F (ChooserTest, OffersOnlyTheMakersPortsEachUnitApart)
{
    // Dorn, ZELKO Out, Synth and the blank names are left out. The second K-Dorn gets a (2), while
    // k-DORN differs in case and so counts as another name.
    ports ({ "K-Dorn", "Dorn", "k-dorn midi 1", "Dorn Kit", "ZELKO Midi", "zelko Foo MIDI", "ZELKO Out",
             "K-Dorn", "k-DORN", "", "   ", "Synth" });
    DeviceSelectComponent chooser;
    EXPECT_EQ (offered (chooser),
               juce::StringArray ({ "K-Dorn", "k-dorn midi 1", "Dorn Kit", "ZELKO Midi", "zelko Foo MIDI", "K-Dorn (2)", "k-DORN" }));
    EXPECT_EQ (chooser.deviceName, "K-Dorn") << "the first is preselected";
    EXPECT_EQ (chooser.getDeviceBox().getSelectedId(), 1);
}

TEST_F (ChooserTest, ConnectEndsTheDialogWithTheChosenName)
{
    ports ({ "K-Dorn", "ZELKO Midi" });
    ModalChooser modal;
    modal.chooser.getDeviceBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (modal.chooser.deviceName, "ZELKO Midi");

    modal.chooser.buttonClicked (&modal.chooser.getConnectButton());
    pump();
    EXPECT_FALSE (modal.isOpen());
    EXPECT_EQ (modal.result, 1);
}

TEST_F (ChooserTest, ConnectWithNothingToOfferLeavesTheDialogOpen)
{
    // Neither name is offered, so deviceName stays empty and Connect has nothing to end the dialog
    // with.
    ports ({ "Synth", "Dorn" });
    ModalChooser modal;
    EXPECT_EQ (modal.chooser.deviceName, "");

    modal.chooser.buttonClicked (&modal.chooser.getConnectButton());
    pump();
    EXPECT_TRUE (modal.isOpen());

    modal.chooser.buttonClicked (&modal.chooser.getCancelButton());
    pump();
    EXPECT_FALSE (modal.isOpen());
    EXPECT_EQ (modal.result, 0);
}

TEST_F (ChooserTest, Layout)
{
    ports ({});
    DeviceSelectComponent chooser;
    EXPECT_EQ (chooser.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_EQ (chooser.getDeviceBox().getBounds(), juce::Rectangle<int> (8, 76, 284, 24));
    // Connect runs from x 90 to 190, where Cancel starts; Cancel ends at 290, 10 short of the
    // right edge.
    EXPECT_EQ (chooser.getConnectButton().getBounds(), juce::Rectangle<int> (90, 160, 100, 30));
    EXPECT_EQ (chooser.getCancelButton().getBounds(), juce::Rectangle<int> (190, 160, 100, 30));
}

TEST (AboutBox, TextsColoursAndLayout)
{
    AboutComponent about;
    EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (0, 0, 500, 278));

    EXPECT_EQ (about.getTitleLabel().getText(), "K-Dorn Lumo");
    EXPECT_EQ (about.getTitleLabel().getFont().getHeight(), 50.0f);
    EXPECT_TRUE (about.getTitleLabel().getFont().isBold());
    // The version comes from the build configuration, so a new one needs no change here; the build
    // name is written out and does.
    EXPECT_EQ (about.getVersionLabel().getText(), "v" + juce::String (LumoBuild::version) + " Build 7a");
    EXPECT_TRUE (about.getNoticeLabel().getText().isNotEmpty());
    EXPECT_EQ (about.getLinkButton().getButtonText(), "About Us");
    EXPECT_EQ (about.getLinkButton().getURL().toString (false), juce::String (LumoBuild::websiteUrl));
    EXPECT_EQ (about.getLinkButton().getTooltip(), juce::String (LumoBuild::websiteUrl));
    EXPECT_EQ (about.getLinkButton().findColour (juce::HyperlinkButton::textColourId), juce::Colours::red);

    for (auto* label : { &about.getTitleLabel(), &about.getNoticeLabel(), &about.getVersionLabel() })
    {
        EXPECT_FALSE (label->isEditable());
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xffeeeeee));
    }

    EXPECT_EQ (about.getTitleLabel().getBounds(), juce::Rectangle<int> (10, 72, 480, 56));
    EXPECT_EQ (about.getVersionLabel().getBounds(), juce::Rectangle<int> (90, 128, 480, 24));
    EXPECT_EQ (about.getNoticeLabel().getBounds(), juce::Rectangle<int> (13, 243, 170, 24));
    EXPECT_EQ (about.getLinkButton().getBounds(), juce::Rectangle<int> (393, 242, 94, 24));

    const auto shot = about.createComponentSnapshot (about.getLocalBounds());
    // Row 5 lies above the title, which starts at 72, so the pixel shows the bare background.
    EXPECT_EQ (shot.getPixelAt (250, 5), juce::Colour (0xff222222));
}

TEST_F (ChooserTest, TheListFollowsPortsThatComeAndGoAndKeepsTheChoice)
{
    const auto fake = FakePorts::install ({ "K-Dorn", "ZELKO Midi" }); // they come and go while the chooser is open
    ModalChooser modal;
    // The second entry, as the first is preselected anyway and would not show that a choice is
    // kept.
    modal.chooser.getDeviceBox().setSelectedItemIndex (1, juce::sendNotificationSync);

    // The chooser reads the list again on its own, about once a second.
    auto waitForList = [&] (const juce::StringArray& expected)
    {
        // Gives up after 20 s; the list as it then stands is returned, so a failure prints what
        // was offered.
        runLoopUntil ([&] { return offered (modal.chooser) == expected; });
        return offered (modal.chooser);
    };

    fake->outputs = { "k-dorn 2", "Synth", "ZELKO Midi" };
    EXPECT_EQ (waitForList ({ "k-dorn 2", "ZELKO Midi" }), juce::StringArray ({ "k-dorn 2", "ZELKO Midi" }));
    EXPECT_EQ (modal.chooser.getDeviceBox().getText(), "ZELKO Midi") << "the choice is kept while its port is there";
    EXPECT_EQ (modal.chooser.deviceName, "ZELKO Midi");

    fake->outputs = { "k-dorn 2" };
    EXPECT_EQ (waitForList ({ "k-dorn 2" }), juce::StringArray ({ "k-dorn 2" }));
    EXPECT_EQ (modal.chooser.deviceName, "k-dorn 2") << "a vanished choice gives way to the first port";

    fake->outputs = {};
    EXPECT_EQ (waitForList ({}), juce::StringArray());
    EXPECT_EQ (modal.chooser.deviceName, "");
    modal.chooser.buttonClicked (&modal.chooser.getConnectButton());
    pump();
    EXPECT_TRUE (modal.isOpen()) << "nothing left to connect to";

    // A port that comes back to an empty list is chosen without a click, so Connect works again.
    fake->outputs = { "K-Dorn" };
    EXPECT_EQ (waitForList ({ "K-Dorn" }), juce::StringArray ({ "K-Dorn" }));
    modal.chooser.buttonClicked (&modal.chooser.getConnectButton());
    pump();
    EXPECT_EQ (modal.result, 1);
    EXPECT_EQ (modal.chooser.deviceName, "K-Dorn");
}

// A system's port list may take seconds (seen while a unit was being plugged in): the choosers
// read it off the message thread, so a click meanwhile is answered at once, and the list still
// follows the ports.
TEST_F (ChooserTest, AClickIsAnsweredAtOnceWhileTheSystemsPortListTakesSeconds)
{
    const std::function<std::unique_ptr<PortChooser>()> choosers[] = {
        [] { return std::make_unique<DeviceSelectComponent>(); },
        [] { return std::make_unique<zelko::DeviceSelectComponent>(); },
    };
    for (const auto& make : choosers)
    {
        auto bus = std::make_unique<MidiPorts::VirtualBus>();
        // Taken before the move below: the unique_ptr hands over the same object, so the reference
        // holds until the service is replaced.
        auto& units = *bus;
        units.attach ("K-Dorn", [] (const juce::MidiMessage&) {});
        const auto slowness = SlowPorts::install (std::move (bus));
        {
            // Built while the lists are still quick, so the first unit is there at once.
            const auto chooser = make();
            auto& box = chooser->getList();
            ASSERT_EQ (box.getNumItems(), 1);

            // A second unit arrives, and with it a slow list for a few seconds, all of them watched.
            slowness->slowFor (500, 3000);
            // Attached after the slowing, so that for the first 3 s the change can be seen only
            // through lists that take 500 ms each.
            units.attach ("K-Dorn", [] (const juce::MidiMessage&) {});
            pump (3500); // the fixture's watchdog fails a stall
            EXPECT_TRUE (runLoopUntil ([&] { return box.getNumItems() == 2; })) << "the list no longer follows the ports";
            EXPECT_EQ (box.getItemText (1), "K-Dorn (2)");
        }
        // The chooser went with the block above, so it does not outlive the service it reads.
        MidiPorts::install (nullptr);
    }
}
