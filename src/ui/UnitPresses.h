#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace MidiPorts { class Input; }

/** Listens to the chosen K-Dorn, so that a press of one of its buttons can show which button of
    the surface it is. The input is held only while a window of the program is in front: on some
    systems an input opens for one program at a time, and the user's DAW must get it back.
    Presses (a note on with a velocity, a controller, a program change) reach `onPress` on the
    message thread; anything else from the unit is ignored. */
class UnitPresses : private juce::Timer, private juce::MidiInputCallback
{
public:
    /** `chosenPort` names the unit's port (empty: none chosen). `onUnavailable` is told, once per
        port, that its input could not be opened. */
    UnitPresses (std::function<juce::String()> chosenPort,
                 std::function<void (const juce::MidiMessage&)> onPress,
                 std::function<void (const juce::String& port)> onUnavailable);
    ~UnitPresses() override;

    /** Whether the program is in front; tests replace JUCE's answer. */
    void setForegroundCheck (std::function<bool()> check) { inFront = std::move (check); }

    /** Opens or lets go of the input as the program's place and the chosen port say; the timer
        calls it a few times a second. */
    void update();
    bool isListening() const { return input != nullptr; }

    /** What a button sends, as the surface's buttons of one mode hold it. */
    struct Assignment
    {
        int type = 11; // 9 note, 11 controller, 12 program change
        std::array<int, 8> channels {}; // 1-16
        std::array<int, 8> values {};
    };

    /** The first button (1-8) whose type, channel and number are the message's; nothing when
        none is, or the message is no press. */
    static std::optional<int> matchingButton (const juce::MidiMessage&, const Assignment&);

    /** "CC 20, channel 1", as the surface names a button's message; empty for no press. */
    static juce::String describe (const juce::MidiMessage&);

    static bool isPress (const juce::MidiMessage&);

    static constexpr int checkIntervalMs = 250;

private:
    void timerCallback() override { update(); }
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;

    std::function<juce::String()> chosenPort;
    std::function<void (const juce::MidiMessage&)> onPress;
    std::function<void (const juce::String&)> onUnavailable;
    std::function<bool()> inFront;
    std::unique_ptr<MidiPorts::Input> input;
    juce::String openPort, refusedPort;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
