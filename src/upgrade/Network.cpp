#include "Network.h"

namespace zelko::Network
{
    namespace
    {
        /** A connected GET, or null; the stream stays attached to `cancel` until detached. */
        std::unique_ptr<juce::WebInputStream> openGet (const juce::URL& url, int timeoutMs, int& status, Cancel* cancel)
        {
            status = 0;
            auto stream = std::make_unique<juce::WebInputStream> (url, false);
            stream->withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (maxRedirects);
            // Attached before connecting, so that a cancel can interrupt the connection attempt as
            // well. A refusal means the cancel came first, and nothing is left to detach.
            if (cancel != nullptr && ! cancel->attach (stream.get()))
                return nullptr;
            if (! stream->connect (nullptr))
            {
                // The stream is destroyed on return, so the pointer must be taken out of `cancel`
                // first.
                if (cancel != nullptr)
                    cancel->detach();
                return nullptr;
            }
            status = stream->getStatusCode();
            return stream;
        }

        // Declare it after the stream: locals are destroyed in reverse order, so the pointer is
        // detached while the stream still exists. It holds null when openGet() failed, which has
        // then detached already.
        struct Detach
        {
            Cancel* cancel;
            ~Detach()
            {
                if (cancel != nullptr)
                    cancel->detach();
            }
        };

        bool isSuccess (int status)
        {
            return status >= 200 && status <= 299;
        }
    } // namespace

    void Cancel::cancel()
    {
        // The lock is held during the stream's cancel() too. detach() has to wait for it, so the
        // stream cannot be destroyed in the middle of the call.
        const std::lock_guard<std::mutex> lock (mutex);
        cancelled = true;
        if (stream != nullptr)
            stream->cancel();
    }

    bool Cancel::isCancelled() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return cancelled;
    }

    bool Cancel::attach (juce::WebInputStream* s)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // A cancel that came between two requests still counts: the next one is refused before it
        // connects.
        if (cancelled)
            return false;
        stream = s;
        return true;
    }

    void Cancel::detach()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stream = nullptr;
    }

    bool canConnectToWebsite (const juce::URL& url, Cancel* cancel)
    {
        // The status alone decides: a body that breaks off early still means the server answered.
        int status = 0;
        const auto stream = openGet (url, probeTimeoutMs, status, cancel);
        const Detach detach { stream != nullptr ? cancel : nullptr };
        return stream != nullptr && isSuccess (status) && (cancel == nullptr || ! cancel->isCancelled());
    }

    juce::Result fetch (const juce::URL& url, juce::MemoryBlock& body, const FetchLimits& limits, Cancel* cancel)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + limits.totalTimeoutMs;
        const auto failed = juce::Result::fail (connectionError);

        int status = 0;
        auto stream = openGet (url, limits.connectionTimeoutMs, status, cancel);
        const Detach detach { stream != nullptr ? cancel : nullptr };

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

        if (stream->isError() || (cancel != nullptr && cancel->isCancelled()))
            return failed;

        // WinINet ends a body that was cut short as if it were whole; the announced length tells.
        if (const auto total = stream->getTotalLength(); total >= 0 && (juce::int64) out.getDataSize() != total)
            return failed;

        body = out.getMemoryBlock();
        return juce::Result::ok();
    }
} // namespace zelko::Network
