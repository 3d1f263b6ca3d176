#include "UnitCheck.h"

#include "MonitorWords.h"

#include "language/Language.h"

UnitCheck::UnitCheck (const Presses::Assignment& a, double silence) : shown (a), silenceMs (silence)
{
    marks.fill (Mark::unchecked);
}

void UnitCheck::start (double nowMs)
{
    state = State::waiting;
    current = 1;
    stepStart = nowMs;
    silent = false;
}

UnitCheck::Taken UnitCheck::take (const std::uint8_t* data, int size, double nowMs)
{
    if (isOver())
        return {};
    stepStart = nowMs;
    silent = false;

    const auto sent = Presses::pressOf (data, size);
    if (! sent)
        return {};
    if (lastTaken == sent && nowMs - lastTakenAt < releaseMs)
        return {};
    lastTaken = sent;
    lastTakenAt = nowMs;

    const int button = current;
    const auto expected = Presses::sentBy (shown, button);
    if (*sent == expected)
    {
        mark (button, Mark::matched, Language::tr ("matches", {}), nowMs);
        return { Taken::matched, button, Language::tr ("Button {n} matches: {sent}", { { "{n}", juce::String (button) },
                                                                                     { "{sent}", MonitorWords::pressInWords (*sent) } }) };
    }

    // What another button shows: most likely that button was pressed. The same press once more
    // is taken for this button after all: the unit may hold this button's message on another.
    if (const auto other = Presses::buttonSending (*sent, shown); other && otherOnce != sent)
    {
        otherOnce = sent;
        return { Taken::otherButton, *other, Language::tr ("That was button {other}: press button {n}",
                                                           { { "{other}", juce::String (*other) }, { "{n}", juce::String (button) } }) };
    }

    const auto text = Language::tr ("sent {sent}; shows {shown}", { { "{sent}", MonitorWords::pressInWords (*sent) },
                                                                    { "{shown}", MonitorWords::pressInWords (expected) } });
    mark (button, Mark::differs, text, nowMs);
    return { Taken::differs, button, Language::tr ("Button {n} differs: {what}", { { "{n}", juce::String (button) }, { "{what}", text } }) };
}

void UnitCheck::mark (int button, Mark m, const juce::String& text, double nowMs)
{
    marks[(size_t) button - 1] = m;
    texts[(size_t) button - 1] = text;
    advance (nowMs);
}

void UnitCheck::advance (double nowMs)
{
    otherOnce.reset();
    silent = false;
    stepStart = nowMs;
    if (++current > 8)
        state = State::finished;
}

bool UnitCheck::tick (double nowMs)
{
    if (isOver() || silent || nowMs - stepStart < silenceMs)
        return false;
    silent = true;
    return true;
}

std::optional<double> UnitCheck::deadline() const
{
    if (isOver() || silent)
        return std::nullopt;
    return stepStart + silenceMs;
}

void UnitCheck::skip (double nowMs)
{
    if (! isOver())
        mark (current, Mark::skipped, Language::tr ("not checked", {}), nowMs);
}

void UnitCheck::end()
{
    if (! isOver())
        state = State::ended;
}

void UnitCheck::fail (const juce::String& why)
{
    if (isOver())
        return;
    failure = why;
    state = State::failed;
}

juce::String UnitCheck::prompt() const
{
    if (isOver())
        return summary();
    const juce::String n (current);
    if (silent)
        return Language::tr ("Nothing came from your K-Dorn for {s} s: press button {n} on it, or skip the button",
                             { { "{s}", juce::String (juce::roundToInt (silenceMs / 1000.0)) }, { "{n}", n } });
    return Language::tr ("Press button {n} on your K-Dorn", { { "{n}", n } });
}

UnitCheck::Mark UnitCheck::markOf (int button) const
{
    return button >= 1 && button <= 8 ? marks[(size_t) button - 1] : Mark::unchecked;
}

juce::String UnitCheck::markText (int button) const
{
    return button >= 1 && button <= 8 ? texts[(size_t) button - 1] : juce::String();
}

int UnitCheck::count (Mark m) const
{
    return (int) std::count (marks.begin(), marks.end(), m);
}

juce::String UnitCheck::notChecked()
{
    return Language::tr ("Trigger mode and device status were not checked: presses do not show them", {});
}

juce::String UnitCheck::summary() const
{
    switch (state)
    {
        case State::waiting: return {};
        case State::failed:  return failure;
        case State::ended:
            return Language::tr ("The check was ended after {n} of 8 buttons", { { "{n}", juce::String (current - 1) } });
        case State::finished: break;
    }
    const int differ = count (Mark::differs), skipped = count (Mark::skipped);
    if (differ == 1)
        return Language::tr ("1 of 8 buttons differs: Send Data brings the unit in line", {});
    if (differ > 1)
        return Language::tr ("{n} of 8 buttons differ: Send Data brings the unit in line", { { "{n}", juce::String (differ) } });
    if (skipped > 0)
        return Language::tr ("{n} of 8 buttons match; {skipped} were not checked",
                             { { "{n}", juce::String (8 - skipped) }, { "{skipped}", juce::String (skipped) } });
    return Language::tr ("Your K-Dorn sends what the editor shows", {});
}
