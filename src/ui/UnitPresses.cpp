#include "UnitPresses.h"

#include "language/Language.h"
#include "midi/Presses.h"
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
    stopTimer();
    *alive = false;
    input.reset(); // waits out a delivery in progress
}

void UnitPresses::update()
{
    // A port chooser's lights hold the inputs while it is open.
    const auto port = inFront() && ! PortLights::anyOpen() ? chosenPort() : juce::String();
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
        if (refusedPort != port && onUnavailable)
            onUnavailable (port);
        refusedPort = port;
        return;
    }
    openPort = port;
    input->start();
}

bool UnitPresses::isPress (const juce::MidiMessage& m)
{
    return Presses::isPress (m.getRawData(), m.getRawDataSize());
}

std::optional<int> UnitPresses::matchingButton (const juce::MidiMessage& m, const Assignment& a)
{
    if (! isPress (m))
        return std::nullopt;
    const auto* d = m.getRawData();
    const int type = (d[0] & 0xF0) == 0x90 ? 9 : (d[0] & 0xF0) == 0xB0 ? 11 : 12;
    const int channel = (d[0] & 0x0F) + 1;
    if (type != a.type)
        return std::nullopt;
    for (int b = 0; b < 8; ++b)
        if (a.channels[(size_t) b] == channel && a.values[(size_t) b] == d[1])
            return b + 1;
    return std::nullopt;
}

juce::String UnitPresses::describe (const juce::MidiMessage& m)
{
    if (! isPress (m))
        return {};
    const auto* d = m.getRawData();
    const auto* text = (d[0] & 0xF0) == 0x90 ? "Note {note}, channel {channel}"
                     : (d[0] & 0xF0) == 0xB0 ? "CC {number}, channel {channel}"
                                             : "Program {number}, channel {channel}";
    const juce::String number (d[1]);
    return Language::tr (text, { { "{note}", number }, { "{number}", number }, { "{channel}", juce::String ((d[0] & 0x0F) + 1) } });
}

void UnitPresses::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m)
{
    // On the service's thread: anything malformed or other than a press goes no further.
    if (! isPress (m))
        return;
    juce::MessageManager::callAsync ([flag = alive, this, m]
    {
        if (*flag && onPress)
            onPress (m);
    });
}
