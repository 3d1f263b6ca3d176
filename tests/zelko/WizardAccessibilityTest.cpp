// What a screen reader gets of the wizard's panel.

#include "WizardFixture.h"

#include "support/AccessibilityRead.h"

using namespace wizard;
using namespace accessibility;

TEST_F (WizardTest, EveryControlHasATitleAndTheStepButtonsSayWhatTheyDo)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (scripts/test runs the suite under xvfb-run)";
    ignoreXErrorsAsTheApplicationDoes();

    // Nothing is connected yet, so Connect is the one step enabled, which the focus order below
    // relies on.
    openWizard (81, false);
    host.setUsingNativeTitleBar (true);
    host.addToDesktop();
    host.setVisible (true);

    EXPECT_EQ (read (*panel->getChildren()[1]).title, "Upgrade Progress");
    EXPECT_EQ (read (*panel->getChildren()[1]).value, "0");

    const juce::String titles[5] = { "Connect", "Erase", "Activate", "Load File", "Upgrade" };
    for (int i = 0; i < 5; ++i)
    {
        const auto r = read (panel->getButton (i));
        EXPECT_EQ (r.title, titles[i]);
        // Steps 0 and 3 have wording of their own; the others name their button, so step 1 must
        // begin with: Click "Erase".
        EXPECT_TRUE (r.description.startsWith (i == 3 ? "Download the latest firmware" : (i == 0 ? "Please connect" : "Click \"" + titles[i]))) << r.description;
    }

    // Focus follows the layout: the enabled steps left to right, then the name help below them.
    juce::StringArray order;
    for (auto* c : panel->createKeyboardFocusTraverser()->getAllComponents (panel.get()))
        order.add (read (*c).title);
    // Four of the five steps are disabled and drop out of the traversal, as does the progress
    // display; a step enabled at opening would lengthen this string.
    EXPECT_EQ (order.joinIntoString ("|"), "Connect|Update Device Name");
    // Index 5 is the name help, one past the five step buttons.
    EXPECT_EQ (read (panel->getButton (5)).help, "Click here to update the displaying name of your device.");
    host.setVisible (false);
}
