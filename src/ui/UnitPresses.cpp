#include "UnitPresses.h"

#include "app/EditorSession.h"
#include "widgets/PortLights.h"
#include "ports/MidiPorts.h"

UnitPresses::UnitPresses (std::function<juce::String()> port, std::function<void (const juce::MidiMessage&)> press,
                          std::function<void (const juce::String&)> unavailable)
    : chosenPort (std::move (port)), onPress (std::move (press)), onUnavailable (std::move (unavailable)),
      inFront ([] { return juce::Process::isForegroundProcess(); })
{
    startTimer (checkIntervalMs);
}

UnitPresses::~UnitPresses()
{
    // With the timer stopped, update() cannot reopen the input; with the flag cleared, presses
    // already queued are dropped when their turn comes.
    stopTimer();
    *alive = false;
    input.reset(); // waits out a delivery in progress
}

void UnitPresses::update()
{
    // A port chooser's lights hold the inputs while it is open.
    const auto port = inFront() && ! PortLights::anyOpen() ? chosenPort() : juce::String();
    // Nothing to do when the wanted port is already held, or when none is wanted and none is open.
    // After a failed opening openPort stays empty, so the next tick tries again.
    if (port == openPort && (input != nullptr || port.isEmpty()))
        return;

    input.reset();
    openPort = {};
    if (port.isEmpty())
        return;

    auto& service = MidiPorts::service();
    if (! service.getInputNames().contains (port))
        return; // a unit without an input works as before

    input = service.openInput (port, this);
    if (input == nullptr)
    {
        // The retries come several times a second; remembering the refused port keeps them from
        // repeating the report.
        if (refusedPort != port && onUnavailable)
            onUnavailable (port);
        refusedPort = port;
        return;
    }
    openPort = port;
    input->start();
}

void UnitPresses::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m)
{
    // On the service's thread: anything malformed or other than a press goes no further.
    if (! EditorSession::isPress (m))
        return;
    juce::MessageManager::callAsync ([flag = alive, this, m]
    {
        if (*flag && onPress)
            onPress (m);
    });
}
