#pragma once

#include "midi/Presses.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>

/** "Check Unit": the user presses the eight buttons of the mode shown, one after another, and each
    press the unit sends is compared with what the editor shows for that button. The unit cannot be
    read back; its presses are the one thing it tells.

    The rules alone: no port, timer or clock inside. The caller hands in what the unit sends and
    the time (in milliseconds, from any origin), and calls `tick` by `deadline()`. */
class UnitCheck
{
public:
    static constexpr double defaultSilenceMs = 30000.0;
    /** A message the same as the press just taken, this soon after it, is that button's release
        (a controller sends one on letting go). */
    static constexpr double releaseMs = 500.0;

    enum class Mark { unchecked, matched, differs, skipped };
    enum class State { waiting, finished, ended, failed };

    /** What one message from the unit did. */
    struct Taken
    {
        enum Kind { ignored, matched, differs, otherButton } kind = ignored;
        int button = 0;   ///< the button it was taken for (matched, differs) or the one it was (otherButton)
        juce::String line; ///< in words, for the notice and lumo's line; empty when ignored
    };

    explicit UnitCheck (const Presses::Assignment& shown, double silenceMs = defaultSilenceMs);

    void start (double nowMs);

    /** A message from the unit. Anything but a press (a release, a malformed message, anything
        else) changes nothing but the silence's start. */
    Taken take (const std::uint8_t* data, int size, double nowMs);

    /** True once, when the unit has been silent for the silence's length at one button. */
    bool tick (double nowMs);
    bool isSilent() const { return silent; }
    /** When `tick` has something to do; nothing once over or silent. */
    std::optional<double> deadline() const;

    /** Leaves the current button unchecked and goes on (allowed at any time, offered on silence). */
    void skip (double nowMs);
    /** The user ends it (Escape, the command again). */
    void end();
    /** The unit went away or its input failed: the reason is the notice. */
    void fail (const juce::String& why);

    State getState() const { return state; }
    bool isOver() const { return state != State::waiting; }
    /** The button to press, 1-8; 0 once over. */
    int currentButton() const { return isOver() ? 0 : current; }

    /** What to do now, in words: "Press button 3 on your K-Dorn", the silence, or the end. */
    juce::String prompt() const;

    Mark markOf (int button) const;
    /** The mark in words: "matches", or what differs ("sent CC 20 on channel 1; shows CC 24 on
        channel 1"); empty while unchecked. */
    juce::String markText (int button) const;

    int count (Mark mark) const;
    bool allMatched() const { return count (Mark::matched) == 8; }

    /** The end in one sentence, and what presses cannot show. */
    juce::String summary() const;
    static juce::String notChecked();

private:
    void mark (int button, Mark m, const juce::String& text, double nowMs);
    void advance (double nowMs);

    const Presses::Assignment shown;
    const double silenceMs;
    State state = State::waiting;
    int current = 1;
    double stepStart = 0;
    bool silent = false;
    std::array<Mark, 8> marks {};
    std::array<juce::String, 8> texts;
    std::optional<Presses::Sent> lastTaken, otherOnce;
    double lastTakenAt = 0;
    juce::String failure;
};
