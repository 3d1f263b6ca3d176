#include "Network.h"

namespace zelko::Network
{
    namespace
    {
        std::unique_ptr<juce::InputStream> openGet (const juce::URL& url, int timeoutMs, int& status)
        {
            status = 0;
            return url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                              .withConnectionTimeoutMs (timeoutMs)
                                              .withNumRedirectsToFollow (maxRedirects)
                                              .withStatusCode (&status));
        }

        bool isSuccess (int status)
        {
            return status >= 200 && status <= 299;
        }
    } // namespace

    bool canConnectToWebsite (const juce::URL& url)
    {
        // The status alone decides: a body that breaks off early still means the server answered.
        int status = 0;
        openGet (url, probeTimeoutMs, status);
        return isSuccess (status);
    }

    juce::Result fetch (const juce::URL& url, juce::MemoryBlock& body, const FetchLimits& limits)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + limits.totalTimeoutMs;
        const auto failed = juce::Result::fail ("Error connecting to server");

        int status = 0;
        auto stream = openGet (url, limits.connectionTimeoutMs, status);

        if (stream == nullptr || ! isSuccess (status))
            return failed;

        juce::MemoryOutputStream out;
        // Small reads, because one read only returns once its buffer is full or the body ends.
        char buffer[1024];

        while (! stream->isExhausted())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return failed;

            const auto n = stream->read (buffer, (int) sizeof (buffer));

            if (n <= 0)
                break;

            if (out.getDataSize() + (size_t) n > limits.maxBytes)
                return failed;

            out.write (buffer, (size_t) n);
        }

        if (auto* web = dynamic_cast<juce::WebInputStream*> (stream.get()); web != nullptr && web->isError())
            return failed;

        // WinINet ends a body that was cut short as if it were whole; the announced length tells.
        if (const auto total = stream->getTotalLength(); total >= 0 && (juce::int64) out.getDataSize() != total)
            return failed;

        body = out.getMemoryBlock();
        return juce::Result::ok();
    }
} // namespace zelko::Network
