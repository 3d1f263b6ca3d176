/*
 * Keeps the display scale as a percentage in the preferences and hands it to DisplayScale. startUp
 * applies the command line's scale or the stored one; later, menu offers the choices, and choose
 * stores and applies the one taken. An empty preference stands for Automatic, which is 0 as a
 * percentage and nullopt for DisplayScale::apply.
 */
#include "ScaleChoice.h"

#include "app/SteloPlus.h"
#include "window/DisplayScale.h"
#include "language/Language.h"

#include <iostream>

namespace
{
    const juce::String key ("scale");

    SteloPlus* stelo() { return SteloPlus::singletonHolder.instance; }

    /** The stored choice: 0 for automatic, or nothing when the stored text is no scale. */
    std::optional<int> storedPercent()
    {
        // Without an application object, nothing counts as stored, which means Automatic.
        auto* s = stelo();
        const auto text = s != nullptr ? s->getPreference (key) : juce::String();
        if (text.isEmpty())
            return 0;
        if (const auto scale = DisplayScale::parsePercent (text))
            return juce::roundToInt (*scale * 100.0);
        return std::nullopt;
    }
} // namespace

const juce::Array<int>& ScaleChoice::offered()
{
    static const juce::Array<int> percents { 100, 125, 150, 175, 200 };
    return percents;
}

int ScaleChoice::chosenPercent()
{
    return storedPercent().value_or (0);
}

void ScaleChoice::startUp (const juce::String& fromCommandLine)
{
    std::optional<double> wanted;
    if (fromCommandLine.isNotEmpty())
    {
        // A valid scale given here is applied but not stored, so the menu still ticks the stored
        // choice. An invalid one falls back to the settings.
        wanted = DisplayScale::parsePercent (fromCommandLine);
        if (! wanted)
            std::cerr << "kdorn-lumo: --scale " << fromCommandLine.quoted() << " is not a scale from 100% to 400%, so it is not used" << std::endl;
    }

    if (! wanted)
    {
        const auto stored = storedPercent();
        if (! stored)
        {
            // stelo() cannot be null here: storedPercent gives nullopt only after reading a text
            // from it.
            std::cerr << "kdorn-lumo: the scale in the settings file, " << stelo()->getPreference (key).quoted()
                      << ", is not one from 100% to 400%, so it is set back to Automatic" << std::endl;
            stelo()->setPreference (key, {});
        }
        else if (*stored > 0)
            wanted = *stored / 100.0;
    }
    DisplayScale::apply (wanted);
}

juce::PopupMenu ScaleChoice::menu()
{
    const int chosen = chosenPercent();
    juce::PopupMenu menu;
    menu.addItem (automaticId, TRANS ("Automatic"), true, chosen == 0);
    // The id carries the percentage: automaticId + 150 is 150%, and choose subtracts automaticId
    // again.
    for (const int percent : offered())
        menu.addItem (automaticId + percent, Language::tr ("{percent}%", { { "{percent}", juce::String (percent) } }), true, chosen == percent);
    // A percentage written into the settings file by hand is shown as it is.
    if (chosen != 0 && ! offered().contains (chosen))
        menu.addItem (automaticId + chosen, Language::tr ("{percent}%", { { "{percent}", juce::String (chosen) } }), true, true);
    return menu;
}

bool ScaleChoice::choose (int itemId)
{
    const int percent = itemId - automaticId;
    // Checked against the whole range, not offered(), since the menu can also hold a percentage
    // from the settings file, such as 130.
    if (percent != 0 && (percent < DisplayScale::minPercent || percent > DisplayScale::maxPercent))
        return false;

    if (auto* s = stelo())
        s->setPreference (key, percent == 0 ? juce::String() : juce::String (percent));
    DisplayScale::apply (percent == 0 ? std::nullopt : std::optional<double> (percent / 100.0));
    return true;
}
