// Tab through the wizard: at every step each control it offers is reached in reading order,
// none skipped, and Shift+Tab walks the same stops backwards; so in each chooser it opens.

#include "WizardFixture.h"

using namespace wizard;

namespace
{
    juce::String nameOf (juce::Component* c)
    {
        if (auto* b = dynamic_cast<juce::Button*> (c))
            return b->getButtonText();
        if (dynamic_cast<juce::ComboBox*> (c) != nullptr)
            return "list";
        return c != nullptr ? "a " + juce::String (typeid (*c).name()) : "nothing";
    }

    /** The stops of Tab (or Shift+Tab) from the first control until the focus comes round to it
        again, as the window moves the focus: by the content's traverser. */
    juce::String tabStops (juce::Component& content, bool forward)
    {
        auto traverser = content.createKeyboardFocusTraverser();
        auto* first = traverser->getDefaultComponent (&content);
        if (! forward && first != nullptr)
            first = traverser->getPreviousComponent (first);
        juce::StringArray stops;
        for (auto* c = first; c != nullptr && stops.size() < 20;)
        {
            if (! c->getWantsKeyboardFocus() || ! c->isEnabled() || ! c->isVisible())
                stops.add ("(" + nameOf (c) + ", which takes no focus)");
            stops.add (nameOf (c));
            c = forward ? traverser->getNextComponent (c) : traverser->getPreviousComponent (c);
            if (c == first)
                break;
        }
        return stops.joinIntoString ("|");
    }

    /** A chooser's own order: every control, read as JUCE's traverser lists them. */
    juce::String chooserStops (juce::Component& chooser)
    {
        juce::StringArray stops;
        for (auto* c : chooser.createKeyboardFocusTraverser()->getAllComponents (&chooser))
            stops.add (nameOf (c));
        return stops.joinIntoString ("|");
    }
} // namespace

TEST_F (WizardTest, TabReachesEveryControlOfEachStepInReadingOrder)
{
    installDevices();
    serveFirmware (makeImage (1500));
    openWizard (81, true);

    juce::StringArray choosers;
    auto noting = [&choosers] (std::function<int (juce::Component&)> answer) {
        return [&choosers, answer] (juce::Component& c) { choosers.add (chooserStops (c)); return answer (c); };
    };

    // At each step the stops are the step buttons it leaves enabled, left to right, then the
    // name help below them.
    auto expected = [this] {
        juce::StringArray stops;
        for (int i = 0; i <= 5; ++i)
            if (panel->getButton (i).isEnabled() && panel->getButton (i).isVisible())
                stops.add (panel->getButton (i).getButtonText());
        return stops;
    };
    const struct
    {
        int click; // the step button pressed before, -1 for none
        std::function<int (juce::Component&)> chooser;
        int stops; // how many controls the step offers
    } steps[] = {
        { -1, {}, 2 }, { 0, pickPort (KDornDevice::portName), 3 }, { 1, {}, 4 }, { 2, pickBootLoader(), 4 }, { 3, okay(), 4 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE ("after step " + std::to_string (step.click + 1));
        if (step.chooser)
            prompts.dialogAnswers.push_back (noting (step.chooser));
        if (step.click >= 0)
            click (step.click);
        auto stops = expected();
        EXPECT_EQ (stops.size(), step.stops) << stops.joinIntoString ("|");
        EXPECT_EQ (tabStops (*panel, true), stops.joinIntoString ("|"));
        std::reverse (stops.begin(), stops.end());
        EXPECT_EQ (tabStops (*panel, false), stops.joinIntoString ("|"));
    }

    // The port chooser (steps 1 and 3) and the version chooser (step 4): the list, then OK and Cancel.
    EXPECT_EQ (choosers, juce::StringArray ({ "list|OK|Cancel", "list|OK|Cancel", "list|OK|Cancel" }));
}
