#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace zelko
{
    /** Plain GET requests to the firmware server, each bounded in time and size. */
    namespace Network
    {
        /** Stops a request in progress from another thread; once cancelled, for good. */
        class Cancel
        {
        public:
            void cancel();
            bool isCancelled() const;

            /** Makes `stream` the one cancel() stops; false (and nothing kept) when cancelled already. */
            bool attach (juce::WebInputStream* stream);
            void detach();

        private:
            mutable std::mutex mutex;
            juce::WebInputStream* stream = nullptr;
            bool cancelled = false;
        };

        /** What a failed request tells the user, whatever went wrong on the way. */
        inline constexpr const char* connectionError = "Error connecting to server";

        constexpr int probeTimeoutMs = 3500;
        constexpr int maxRedirects = 5;

        /** True when a GET to the address opens within the probe's time-out and answers with a
            2xx status. The body is not read. */
        bool canConnectToWebsite (const juce::URL& url, Cancel* cancel = nullptr);

        struct FetchLimits
        {
            int connectionTimeoutMs = 10000; // also the longest stall allowed while the body arrives
            int totalTimeoutMs = 30000;
            size_t maxBytes = 1024 * 1024;
        };

        /** Reads the whole body of a GET. Fails when no connection is made, the status is not 2xx,
            the transfer breaks off, the body is larger than the limit or the deadline passes. */
        juce::Result fetch (const juce::URL& url, juce::MemoryBlock& body, const FetchLimits& limits = {}, Cancel* cancel = nullptr);
    } // namespace Network
} // namespace zelko
