#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace MidiPorts { class Input; }

/** Listens to the chosen K-Dorn, so that a press of one of its buttons can show which button of
    the surface it is. The input is held only while a window of the program is in front: on some
    systems an input opens for one program at a time, and the user's DAW must get it back.
    Presses (EditorSession::isPress) reach `onPress` on the message thread; anything else from
    the unit is ignored. What a press means is the session's matching. */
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
    /** The port whose input could not be opened last; empty when none failed. */
    const juce::String& getRefusedPort() const { return refusedPort; }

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
