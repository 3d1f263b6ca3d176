// A unit stuck in its boot loader, chosen at step 1: the wizard offers to upgrade it where it is,
// as the product whose upgrade did not finish or as one the user names.

#include "WizardFixture.h"

#include "zelko/ProductSelectComponent.h"

using namespace wizard;

namespace
{
    const juce::String alreadyInUpgradeMode = "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again.";

    /** The product chooser's answer: OK with `pid` chosen. */
    std::function<int (juce::Component&)> pickProduct (int pid)
    {
        return [pid] (juce::Component& c)
        {
            auto* chooser = dynamic_cast<zelko::ProductSelectComponent*> (&c);
            return chooser != nullptr && chooser->select (pid) ? 1 : 0;
        };
    }
} // namespace

class WizardRescue : public WizardTest
{
protected:
    /** One emulated K-Dorn that starts in its boot loader with broken firmware. */
    void installStuckUnit()
    {
        VirtualDevices::Setup setup;
        setup.stuck = 1;
        setup.timing = BootLoaderDevice::Timing::fast();
        ASSERT_TRUE (VirtualDevices::install (setup).wasOk());
    }

    /** The prompts shown so far, as "title|text" (boxes) or "title" (dialogs). */
    juce::StringArray shownPrompts() const
    {
        juce::StringArray result;
        for (const auto& s : prompts.shown)
            result.add (s.what == ScriptedPrompts::What::dialog ? s.title : s.title + "|" + s.text);
        return result;
    }

    /** Steps 4 and 5 from a file; the unit leaves its boot loader and the history forgets it. */
    void upgradeAndExpectItBack (int pid)
    {
        const auto image = makeImage (1500);
        prompts.fileAnswers.push_back (writeFile ("k_dorn_3.bin", image));
        click (3);
        EXPECT_EQ (enabledButtons (*panel), "--AFU");
        prompts.shown.clear();
        click (4);
        EXPECT_EQ (boxes(), juce::StringArray (upgraded));
        EXPECT_TRUE (flashHolds (image));
        EXPECT_EQ (panel->getStatusText(), "K-Dorn is back on \"K-Dorn\"");
        EXPECT_TRUE (VirtualDevices::kdorn()->isAttached());
        EXPECT_FALSE (VirtualDevices::bootLoader()->isAttached());
        EXPECT_EQ (enabledButtons (*panel), "C----");

        const auto stats = VirtualDevices::bootLoader()->getStats();
        EXPECT_EQ (stats.connects, 1);
        EXPECT_EQ (stats.blocksWritten, 3);
        EXPECT_EQ (stats.badPackets + stats.ignoredPackets + stats.lostMessages, 0);

        const auto reading = zelko::UpgradeHistory::read (historyFile());
        EXPECT_TRUE (reading.unfinished.empty());
        ASSERT_FALSE (reading.lines.isEmpty());
        EXPECT_TRUE (reading.lines[reading.lines.size() - 1].matchesWildcard ("*\t" + juce::String (pid) + " *\tZelko firmware upgrade\tk_dorn_3.bin\t1500\t*\tok\t*", false))
            << reading.lines.joinIntoString ("\n");
    }
};

TEST_F (WizardRescue, TheProductOfTheUnfinishedUpgrade)
{
    installStuckUnit();
    zelko::UpgradeHistory::Entry cut;
    cut.productId = zelko::Product::KDorn;
    cut.port = KDornDevice::portName;
    cut.imageName = "k_dorn_2.bin";
    ASSERT_TRUE (zelko::UpgradeHistory::open (cut, historyFile()).wasOk());

    openWizard (81, false);
    prompts.dialogAnswers.push_back (pickPort (zelko::bootLoaderPortName));
    prompts.okCancelAnswers.push_back (true);
    click (0);

    // The old advice first, the offer beside it; no product to choose.
    EXPECT_EQ (shownPrompts(), juce::StringArray ("Choose Your Zelko Device",
                                                 "Firmware Upgrade|" + alreadyInUpgradeMode + "\n\nThe last upgrade of a K-Dorn did not finish. Upgrade it now?"));
    EXPECT_EQ (prompts.last().what, ScriptedPrompts::What::okCancel);
    EXPECT_EQ (host.getName(), "Firmware Upgrade: K-Dorn");
    EXPECT_EQ (panel->getStepIndex(), 2);
    EXPECT_EQ (panel->getBootLoaderPortName(), zelko::bootLoaderPortName);
    EXPECT_EQ (enabledButtons (*panel), "---F-");

    upgradeAndExpectItBack (81);
}

TEST_F (WizardRescue, AProductChosenFromTheTable)
{
    installStuckUnit();

    // Declined, or no product chosen: back at the start, and nothing sent.
    for (const bool offerTaken : { false, true })
    {
        SCOPED_TRACE (offerTaken);
        prompts.shown.clear();
        openWizard (81, false);
        prompts.dialogAnswers.push_back (pickPort (zelko::bootLoaderPortName));
        prompts.okCancelAnswers.push_back (offerTaken);
        click (0);
        const juce::String offer = "Firmware Upgrade|" + alreadyInUpgradeMode
                                   + "\n\nIf it stays in firmware upgrade mode, its firmware is incomplete. Choose its product and upgrade it now?";
        EXPECT_EQ (shownPrompts(), offerTaken ? juce::StringArray ("Choose Your Zelko Device", offer, "Choose Your Zelko Product")
                                              : juce::StringArray ("Choose Your Zelko Device", offer));
        EXPECT_EQ (panel->getStepIndex(), -1);
        EXPECT_EQ (enabledButtons (*panel), "C----");
        closeWizard();
    }
    EXPECT_EQ (VirtualDevices::bootLoader()->getStats().connects, 0);

    // Opened for another product, whose handler an earlier step 4 has made: the one chosen is
    // the one upgraded.
    prompts.shown.clear();
    openWizard (zelko::Product::Kevlo5, false);
    step4();
    ASSERT_EQ (panel->getMidiHandler()->getProductId(), zelko::Product::Kevlo5);
    panel->updateProgress (-1);
    prompts.shown.clear();
    prompts.dialogAnswers.push_back (pickPort (zelko::bootLoaderPortName));
    prompts.okCancelAnswers.push_back (true);
    int preselected = 0;
    prompts.dialogAnswers.push_back ([&preselected] (juce::Component& c)
                                     {
                                         preselected = dynamic_cast<zelko::ProductSelectComponent&> (c).getProductId();
                                         return pickProduct (zelko::Product::KDorn) (c);
                                     });
    click (0);
    EXPECT_EQ (preselected, zelko::Product::Kevlo5);
    EXPECT_EQ (panel->getProductId(), zelko::Product::KDorn);
    EXPECT_EQ (host.getName(), "Firmware Upgrade: K-Dorn");
    EXPECT_EQ (enabledButtons (*panel), "---F-");
    ASSERT_NE (panel->getMidiHandler(), nullptr);
    EXPECT_EQ (panel->getMidiHandler()->getProductId(), zelko::Product::KDorn);

    upgradeAndExpectItBack (81);
}
