// The wizard in another language: every text it shows goes through the translations, the
// engine's English included, and fits its place in the fixed layout.

#include "WizardFixture.h"

#include "support/TextProof.h"

#include "zelko/FirmwareSelectComponent.h"

using namespace wizard;

namespace
{
    bool isProductName (const juce::String& text)
    {
        for (const auto& info : zelko::Product::getTable())
            if (info.name != nullptr && text == info.name)
                return true;
        return false;
    }

    /** Port names, product names, the catalogue's entries and numbers are data, the same in every language. */
    bool isData (const juce::String& text)
    {
        const auto t = text.trim();
        return isProductName (t) || ! t.containsAnyOf ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") || t == KDornDevice::portName
               || t == zelko::bootLoaderPortName || t.startsWith ("K-Dorn v") || t.startsWith ("TrivoPro v");
    }

    bool isWords (const juce::String& text) { return ! isData (text); }
    bool isMarked (const juce::String& text) { return text.contains (TextProof::openMark); }
} // namespace

class WizardLanguage : public WizardTest
{
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); // as the application does
    }

    void TearDown() override
    {
        WizardTest::TearDown();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        Language::use ("en", "test");
    }

    /** The hub warning, then an upgrade from the server and one from a file that fails, handing
        `visit` the panel at each step and every chooser while it is open. */
    void tour (const std::function<void (juce::Component&)>& visit)
    {
        prompts.okCancelAnswers.push_back (false);
        zelko::FirmwareUpgrade::runWizardDialogModal (81, nullptr, true, true);

        auto visiting = [&] (std::function<int (juce::Component&)> answer) {
            return [&visit, answer] (juce::Component& c) { visit (c); return answer (c); };
        };
        installDevices();
        serveFirmware (makeImage (1500));
        openWizard (81, true);
        visit (*panel);
        prompts.dialogAnswers.push_back (visiting (pickPort (KDornDevice::portName)));
        click (0);
        click (1);
        visit (*panel);
        prompts.dialogAnswers.push_back (visiting (pickBootLoader()));
        click (2);
        prompts.dialogAnswers.push_back (visiting (okay()));
        click (3);
        visit (*panel);
        click (4);
        visit (*panel);
        titles.addArray (host.titles);
        closeWizard();
        VirtualDevices::uninstall();

        // From a file, with a name that is not the product's, then a boot loader that never answers.
        installDevices ("silent-connect");
        openWizard (81, false);
        visit (*panel);
        connectToBootLoader();
        prompts.fileAnswers.push_back (writeFile ("other.bin", makeImage (1200)));
        click (3);
        prompts.fileAnswers.push_back (writeFile ("k_dorn_2.bin", makeImage (1200)));
        click (3);
        click (4);
        visit (*panel);
        // Keys of its own: the about box.
        panel->keyPressed (juce::KeyPress (juce::KeyPress::F1Key));
        titles.addArray (host.titles);
        closeWizard();
        VirtualDevices::uninstall();

        // A unit stuck in its boot loader: the offer, and the product chooser.
        VirtualDevices::Setup stuck;
        stuck.stuck = 1;
        stuck.timing = BootLoaderDevice::Timing::fast();
        ASSERT_TRUE (VirtualDevices::install (stuck).wasOk());
        host.titles.clear();
        openWizard (81, false);
        prompts.dialogAnswers.push_back (visiting (pickPort (zelko::bootLoaderPortName)));
        prompts.okCancelAnswers.push_back (true);
        prompts.dialogAnswers.push_back (visiting (okay()));
        click (0);
        visit (*panel);
        titles.addArray (host.titles);
    }

    std::vector<TextProof::Shown> promptTexts() const { return TextProof::promptTexts (prompts, titles, "the window's title"); }

    juce::StringArray titles;
    TextFitLookAndFeel lookAndFeel;
};

TEST_F (WizardLanguage, NoTextOfTheWizardEscapesTranslation)
{
    TextProof::usePseudo();
    std::vector<TextProof::Shown> shown;
    tour ([&] (juce::Component& c) { TextProof::collect (c, shown); });
    const auto prompted = promptTexts();
    shown.insert (shown.end(), prompted.begin(), prompted.end());

    // The warning, the choosers, a success, a wrong file, a failure and the about box at least.
    EXPECT_GE (prompts.shown.size(), 10u);
    ASSERT_GT (shown.size(), 80u);
    const auto escaped = TextProof::unmarked (shown, isData);
    EXPECT_TRUE (escaped.isEmpty()) << escaped.joinIntoString ("\n");
}

TEST_F (WizardLanguage, EveryTextOfTheWizardFitsInThePseudoLanguageAndInGerman)
{
    for (const bool german : { false, true })
    {
        if (german)
            TextProof::useGerman();
        else
            TextProof::usePseudo();
        juce::StringArray misfits;
        tour ([&] (juce::Component& c) { misfits.addArray (TextProof::misfits (c, german ? isWords : isMarked, ! german)); });
        misfits.removeDuplicates (false);
        EXPECT_TRUE (misfits.isEmpty()) << (german ? "German:\n" : "pseudo:\n") << misfits.joinIntoString ("\n");
        closeWizard();
        VirtualDevices::uninstall();
        prompts.shown.clear();
        titles.clear();
    }
}
