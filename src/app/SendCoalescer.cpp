#include "SendCoalescer.h"

SendCoalescer::SendCoalescer (Send s, Clock c, double gap) : send (std::move (s)), clock (std::move (c)), gapMs (gap) {}

juce::Result SendCoalescer::changed (const juce::String& port)
{
    if (waiting && *waiting != port)
        waiting.reset();
    const auto last = lastSentAt.find (port);
    if (last == lastSentAt.end() || clock() - last->second >= gapMs)
    {
        waiting.reset();
        return sendNow (port);
    }
    waiting = port;
    return juce::Result::ok();
}

juce::Result SendCoalescer::tick()
{
    if (! waiting)
        return juce::Result::ok();
    if (const auto due = deadline(); due && clock() < *due)
        return juce::Result::ok();
    const auto port = *waiting;
    waiting.reset();
    return sendNow (port);
}

std::optional<double> SendCoalescer::deadline() const
{
    if (! waiting)
        return std::nullopt;
    const auto last = lastSentAt.find (*waiting);
    return last != lastSentAt.end() ? last->second + gapMs : 0.0;
}

juce::Result SendCoalescer::sendNow (const juce::String& port)
{
    const auto result = send (port);
    if (result.failed())
    {
        waiting.reset(); // a failed send sent nothing: the unit's gap stays as it was
        return result;
    }
    lastSentAt[port] = clock();
    ++sent;
    return result;
}
