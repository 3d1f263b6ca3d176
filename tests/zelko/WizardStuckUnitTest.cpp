// Step 3 beside a second K-Dorn stuck in its boot loader: the boot loader that appeared after the
// request is offered first and chosen, the stuck unit's is refused, and only resets reach it.

#include "WizardFixture.h"

using namespace wizard;

namespace
{
    struct Shown
    {
        juce::StringArray items;
        juce::String chosen, hint;
    };

    /** What the chooser offers as the user sees it. */
    Shown shownBy (juce::Component& c)
    {
        Shown s;
        for (auto* child : c.getChildren())
        {
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                for (int i = 0; i < box->getNumItems(); ++i)
                    s.items.add (box->getItemText (i));
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
                s.hint = label->getText();
        }
        s.chosen = dynamic_cast<zelko::DeviceSelectComponent&> (c).deviceName;
        return s;
    }

    class WizardStuckUnit : public WizardTest
    {
    protected:
        void SetUp() override
        {
            WizardTest::SetUp();
            VirtualDevices::Setup setup;
            setup.units = 2;
            setup.stuck = 2;
            setup.timing = BootLoaderDevice::Timing::fast();
            ASSERT_TRUE (VirtualDevices::install (setup).wasOk());
            openWizard (81, false);

            prompts.dialogAnswers.push_back (pickPort (KDornDevice::portName));
            click (0);
            click (1);
            ASSERT_TRUE (waitFor ([] { return VirtualDevices::bootLoader (1)->isAttached(); }));
        }

        /** Step 3 with its chooser answered by `answer`, which sees what it offered first. */
        Shown step3With (std::function<int (juce::Component&)> answer)
        {
            Shown shown;
            prompts.dialogAnswers.push_back ([&shown, answer] (juce::Component& c)
                                             {
                                                 shown = shownBy (c);
                                                 return answer (c);
                                             });
            step3();
            return shown;
        }

        static void expectUntouched (const BootLoaderDevice::Stats& s)
        {
            EXPECT_EQ (s.connects + s.erases + s.blocksWritten + s.ignoredPackets + s.badPackets, 0);
        }
    };
} // namespace

TEST_F (WizardStuckUnit, TheNewBootLoaderIsChosenAndTheStuckOneIsRefused)
{
    // The stuck unit's port, there before the request, is another unit's.
    step3With (pickPort (zelko::bootLoaderPortName));
    EXPECT_EQ (boxes(), juce::StringArray ("Step 3|\"Zelko firmware upgrade\" was in its boot loader before the request: it belongs to another unit"));
    EXPECT_EQ (prompts.last().kind, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (panel->getStepIndex(), 1);
    EXPECT_EQ (enabledButtons (*panel), "CEA--");

    // The one that appeared comes first, chosen and marked as the user's K-Dorn; OK takes it.
    prompts.shown.clear();
    const auto shown = step3With (okay());
    EXPECT_EQ (shown.items, juce::StringArray ({ "Zelko firmware upgrade (2) - your K-Dorn", "Zelko firmware upgrade" }));
    EXPECT_EQ (shown.chosen, "Zelko firmware upgrade (2)");
    EXPECT_EQ (shown.hint, "");
    EXPECT_TRUE (boxes().isEmpty()) << boxes().joinIntoString ("\n");
    EXPECT_EQ (panel->getStepIndex(), 2);
    EXPECT_EQ (panel->getBootLoaderPortName(), "Zelko firmware upgrade (2)");

    const auto image = makeImage (3 * 512);
    prompts.fileAnswers.push_back (writeFile ("k_dorn_2.bin", image));
    click (3);
    click (4);
    EXPECT_EQ (boxes(), juce::StringArray ("Firmware Upgrade Success|Your firmware has been upgraded!"));
    EXPECT_EQ (VirtualDevices::bootLoader (1)->getStats().blocksWritten, 3);
    EXPECT_TRUE (flashHolds (image));

    // The close-down resets every boot-loader port, the stuck unit's too; nothing else reached it.
    bool closed = false;
    panel->closeDown ([&closed] { closed = true; });
    ASSERT_TRUE (runUntil ([&closed] { return closed; }));
    const auto stuck = VirtualDevices::bootLoader (2)->getStats();
    expectUntouched (stuck);
    EXPECT_EQ (stuck.resets, 1);
    EXPECT_TRUE (VirtualDevices::bootLoader (2)->hasBrokenFirmware());
}

TEST_F (WizardStuckUnit, SeveralNewBootLoadersComeFirstAndTheUserIsAsked)
{
    VirtualDevices::bus()->attach (zelko::bootLoaderPortName, [] (const juce::MidiMessage&) {});
    const auto shown = step3With ([] (juce::Component&) { return 0; });
    EXPECT_EQ (shown.items, juce::StringArray ({ "Zelko firmware upgrade (2) - new", "Zelko firmware upgrade (3) - new", "Zelko firmware upgrade" }));
    EXPECT_EQ (shown.chosen, "");
    EXPECT_EQ (shown.hint, "Several boot loaders appeared after the request. Which one is your K-Dorn?");
    EXPECT_EQ (panel->getStepIndex(), 1);
    expectUntouched (VirtualDevices::bootLoader (2)->getStats());
}

// The chooser may open before the restarted unit's boot loader shows: when it shows, it is chosen,
// unless the user has chosen a port meanwhile.
TEST (DeviceSelectOffer, ABootLoaderThatShowsWhileTheChooserIsOpenIsChosenUnlessTheUserChose)
{
    for (const bool userChoosesFirst : { false, true })
    {
        SCOPED_TRACE (userChoosesFirst ? "the user chose first" : "untouched");
        auto bus = std::make_unique<MidiPorts::VirtualBus>();
        auto* b = bus.get();
        b->attach ("Other", [] (const juce::MidiMessage&) {});
        b->attach ("Synth", [] (const juce::MidiMessage&) {});
        MidiPorts::install (std::move (bus));
        {
            auto appeared = std::make_shared<juce::StringArray>();
            zelko::DeviceSelectComponent chooser ({ [appeared] { return *appeared; }, "K-Dorn", {} });
            EXPECT_EQ (shownBy (chooser).items, juce::StringArray ({ "Other", "Synth" }));
            EXPECT_EQ (chooser.deviceName, "Other");
            if (userChoosesFirst)
                for (auto* child : chooser.getChildren())
                    if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                        box->setSelectedItemIndex (1, juce::sendNotificationSync);

            b->attach (zelko::bootLoaderPortName, [] (const juce::MidiMessage&) {});
            *appeared = { zelko::bootLoaderPortName };
            chooser.refreshPorts();
            EXPECT_EQ (shownBy (chooser).items, juce::StringArray ({ "Zelko firmware upgrade - your K-Dorn", "Other", "Synth" }));
            EXPECT_EQ (chooser.deviceName, userChoosesFirst ? "Synth" : zelko::bootLoaderPortName);
        }
        MidiPorts::install (nullptr);
    }
}
