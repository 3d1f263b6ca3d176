#include "FirmwareDownload.h"
#include "UpgradeFlow.h"

#include <juce_cryptography/juce_cryptography.h>

#include <atomic>

namespace zelko::FirmwareDownload
{
    namespace
    {
        constexpr int maxRedirects = 5;

        /** Connects and reads on its own thread, so a slow server never blocks the message loop. */
        class Task : private juce::Thread
        {
        public:
            Task (const juce::URL& u, const juce::File& t, const Limits& l)
                : juce::Thread ("Firmware download"), url (u), target (t), limits (l)
            {
                // Started in the constructor's body, when all members the thread uses have been
                // built.
                startThread();
            }

            // The thread works on this object's members, so the destructor waits for it without a
            // time limit. Cancelling first keeps that wait short.
            ~Task() override
            {
                cancel();
                stopThread (-1);
            }

            bool isDone() const { return done.load (std::memory_order_acquire); }

            /** Only once isDone(). */
            bool succeeded() const { return ok; }

            /** Stops a connection or read in progress; the thread ends soon after. */
            void cancel()
            {
                // The exit flag is set before the lock is taken. Either download() sees the flag
                // and creates no stream, or the stream already exists and is cancelled here.
                signalThreadShouldExit();
                const juce::ScopedLock lock (streamLock);
                if (stream != nullptr)
                    stream->cancel();
            }

        private:
            void run() override
            {
                // `ok` is a plain bool: it is written before the release store, so a caller that
                // has seen isDone() return true also sees its final value.
                ok = download();
                done.store (true, std::memory_order_release);
            }

            bool download()
            {
                {
                    const juce::ScopedLock lock (streamLock);
                    if (threadShouldExit())
                        return false;
                    stream = std::make_unique<juce::WebInputStream> (url, false);
                    stream->withConnectionTimeout (limits.connectionTimeoutMs).withNumRedirectsToFollow (maxRedirects);
                }

                // Connecting happens outside the lock; otherwise cancel() would have to wait for
                // the very call it is meant to interrupt.
                if (! stream->connect (nullptr) || threadShouldExit())
                    return false;

                const int status = stream->getStatusCode();
                if (status < 200 || status > 299)
                    return false;

                // FileOutputStream appends to an existing file, so an old one has to go first.
                target.deleteFile();
                juce::FileOutputStream out (target);
                if (! out.openedOk())
                    return false;

                // Reading stops one byte past the limit: that is enough to know the body is too large.
                char buffer[4096];
                juce::int64 total = 0;

                while (! stream->isExhausted() && ! threadShouldExit())
                {
                    // At least 1, because `total` has not passed the limit here. With the default
                    // limit of 63487 and full reads, 15 reads bring 61440 bytes and the next asks
                    // for 2048, one more than allowed.
                    const auto wanted = (int) juce::jmin ((juce::int64) sizeof (buffer), limits.maxBytes + 1 - total);
                    const int n = stream->read (buffer, wanted);
                    if (n <= 0)
                        break;
                    if (! out.write (buffer, (size_t) n))
                        return false;
                    total += n;
                    if (total > limits.maxBytes)
                        return false;
                }

                // Buffered bytes must reach the file before its size is compared with `total`. A
                // negative `expected` means the server announced no length, and that comparison is
                // skipped.
                out.flush();
                const auto expected = stream->getTotalLength();

                // A short write on a full disk is not an error to the stream: the size tells.
                return ! threadShouldExit() && ! stream->isError() && out.getStatus().wasOk()
                       && target.getSize() == total && (expected < 0 || expected == total);
            }

            const juce::URL url;
            const juce::File target;
            const Limits limits;

            juce::CriticalSection streamLock;
            std::unique_ptr<juce::WebInputStream> stream;
            std::atomic<bool> done { false };
            bool ok = false;
        };
    } // namespace

    juce::Result toFile (const juce::URL& url, const juce::File& target, const Limits& limits,
                         const juce::String& sha256, std::function<bool()> shouldStop)
    {
        const auto failed = juce::Result::fail (UpgradeFlow::Text::downloadFailed);
        if (url.isEmpty())
            return failed;

        const double deadline = juce::Time::getMillisecondCounterHiRes() + limits.deadlineMs;
        Task task (url, target, limits);

        while (! task.isDone())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline || (shouldStop && shouldStop()))
            {
                task.cancel();
                return failed;
            }
            juce::Thread::sleep (juce::jmin (limits.sliceMs, 10));
        }

        if (! task.succeeded())
            return failed;
        // A catalogue that names the image's checksum vouches for it: anything else is not it.
        if (sha256.isNotEmpty() && ! fileMatchesSha256 (target, sha256))
            return failed;
        return juce::Result::ok();
    }

    bool isSha256 (const juce::String& text)
    {
        return text.length() == 64 && text.containsOnly ("0123456789abcdefABCDEF");
    }

    bool fileMatchesSha256 (const juce::File& file, const juce::String& sha256)
    {
        // A malformed checksum counts as a mismatch, so it makes toFile() fail instead of skipping
        // the check.
        if (! isSha256 (sha256))
            return false;
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;
        return juce::SHA256 (in).toHexString().equalsIgnoreCase (sha256);
    }
} // namespace zelko::FirmwareDownload
