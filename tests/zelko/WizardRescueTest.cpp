// A unit stuck in its boot loader, chosen at step 1: the wizard offers to upgrade it where it is,
// as the product whose upgrade did not finish (the wizard's own tests take the other offers).

#include "WizardFixture.h"

using namespace wizard;

namespace
{
    const juce::String alreadyInUpgradeMode = "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again.";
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
