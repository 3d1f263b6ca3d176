#include "SendCoalescer.h"

SendCoalescer::SendCoalescer (Send s, double gap) : send (std::move (s)), gapMs (gap) {}

juce::Result SendCoalescer::changed (const juce::String& port, double nowMs)
{
    if (waiting && *waiting != port)
        waiting.reset();
    const auto last = lastSentAt.find (port);
    if (last == lastSentAt.end() || nowMs - last->second >= gapMs)
    {
        waiting.reset();
        return sendNow (port, nowMs);
    }
    waiting = port;
    return juce::Result::ok();
}

juce::Result SendCoalescer::tick (double nowMs)
{
    if (! waiting)
        return juce::Result::ok();
    if (const auto due = deadline(); due && nowMs < *due)
        return juce::Result::ok();
    const auto port = *waiting;
    waiting.reset();
    return sendNow (port, nowMs);
}

std::optional<double> SendCoalescer::deadline() const
{
    if (! waiting)
        return std::nullopt;
    const auto last = lastSentAt.find (*waiting);
    return last != lastSentAt.end() ? last->second + gapMs : 0.0;
}

juce::Result SendCoalescer::sendNow (const juce::String& port, double nowMs)
{
    const auto result = send (port);
    if (result.failed())
    {
        waiting.reset();
        return result;
    }
    // The gap runs from the send; a failed one sent nothing.
    lastSentAt[port] = nowMs;
    ++sent;
    return result;
}
