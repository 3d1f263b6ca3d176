#include "UpgradeSession.h"

#include "BootLoaderMessages.h"
#include "Product.h"
#include "UpgradeFlow.h"
#include "ports/MidiPorts.h"
#include "ports/PortNames.h"

namespace zelko
{
    /** Passes the handler's reports on to the session's callbacks. */
    struct UpgradeSession::HandlerOwner : BootLoaderHandler::Owner
    {
        // Keeps references only, so both objects must outlive it; the session owns it together
        // with the callbacks it refers to.
        HandlerOwner (const Callbacks& c, const UpgradeSession& s) : callbacks (c), session (s) {}

        // The phase is read through the session's handler pointer, so status reports may come only
        // while that pointer is set.
        void setStatusText (const juce::String& text) override
        {
            if (callbacks.status)
                callbacks.status (text, session.bootLoader->getPhase());
        }

        void setProgress (double value) override
        {
            if (callbacks.progress)
                callbacks.progress (value);
        }

        void setBytesSent (std::uint64_t sent, std::uint64_t total) override
        {
            if (callbacks.bytesSent)
                callbacks.bytesSent (sent, total);
        }

        void aboutToErase() override
        {
            // Empty except during flashNow, which hangs the history's opening line here.
            if (beforeErase)
                beforeErase();
        }

        std::function<void()> beforeErase; // set while flashNow runs, on its thread

        const Callbacks& callbacks;
        const UpgradeSession& session;
    };

    juce::String UpgradeSession::Outcome::describeReturn (int productId) const
    {
        const auto name = Product::getName (productId);
        return cameBack ? name + " is back on \"" + returnPort + "\""
                        : name + " has not come back: unplug it and plug it in again";
    }

    UpgradeSession::UpgradeSession (Callbacks c) : UpgradeSession (std::move (c), Timing {}) {}

    UpgradeSession::UpgradeSession (Callbacks c, Timing t)
        : callbacks (std::move (c)),
          timing (t),
          handlerOwner (std::make_unique<HandlerOwner> (callbacks, *this)),
          historyFile (UpgradeHistory::defaultFile())
    {
        worker = std::thread ([this] { workerLoop(); });
    }

    // Jobs still queued are dropped without their `done` being called. The join waits for the
    // running job, so a session must not be destroyed from a job or a callback: those run on the
    // worker, which cannot join itself.
    UpgradeSession::~UpgradeSession()
    {
        {
            // The flags change under the lock so that a worker between testing its condition and
            // going to sleep cannot miss them.
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = cancelled = true;
            jobs.clear();
        }
        changed.notify_all();
        networkCancel.cancel();
        // cancel() instead of tryCancel(): this one has to go ahead in whatever phase the handler
        // is.
        if (bootLoader != nullptr)
            bootLoader->cancel();
        worker.join();
    }

    // `productId` counts only when the handler is created; later calls return the existing one,
    // whatever product they name.
    BootLoaderHandler& UpgradeSession::handler (int productId)
    {
        if (bootLoader == nullptr)
            bootLoader = std::make_unique<BootLoaderHandler> (handlerOwner.get(), productId, timing.handler);
        return *bootLoader;
    }

    void UpgradeSession::setHistoryFile (const juce::File& file)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        historyFile = file;
    }

    juce::File UpgradeSession::getHistoryFile() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return historyFile;
    }

    //==============================================================================
    void UpgradeSession::enqueue (std::function<void()> job)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // After the destructor has begun, a new job is discarded silently and its `done` is
            // not called.
            if (stopping)
                return;
            jobs.push_back (std::move (job));
        }
        // notify_all, since the worker, a sleeping job and waitUntilIdle wait on the same variable
        // for different conditions; waking just one could pick the wrong waiter.
        changed.notify_all();
    }

    void UpgradeSession::run (std::function<void()> job)
    {
        enqueue (std::move (job));
    }

    void UpgradeSession::workerLoop()
    {
        for (;;)
        {
            // Declared inside the loop, so the job and everything it captured are destroyed before
            // `running` goes false and waitUntilIdle can return.
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock (mutex);
                running = false;
                changed.notify_all();
                changed.wait (lock, [this] { return stopping || ! jobs.empty(); });
                if (stopping)
                    return;
                job = std::move (jobs.front());
                jobs.pop_front();
                // Set under the same lock as the pop: otherwise waitUntilIdle could see an empty
                // queue and no running job just before the job starts.
                running = true;
            }
            // Called without the mutex, so a job may enqueue another, ask isCancelled() or sleep
            // without deadlock.
            job();
        }
    }

    // Must not be called from a job: `running` stays true until that job returns, so it would wait
    // for itself. It also returns when the session is stopping.
    void UpgradeSession::waitUntilIdle()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return stopping || (jobs.empty() && ! running); });
    }

    bool UpgradeSession::isIdle() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return jobs.empty() && ! running;
    }

    bool UpgradeSession::sleep (int ms)
    {
        std::unique_lock<std::mutex> lock (mutex);
        // wait_for gives the predicate's value, so the result is true after the full time and
        // false as soon as `cancelled` is set, at once if it already was. Negative times count as
        // 0.
        return ! changed.wait_for (lock, std::chrono::milliseconds (juce::jmax (0, ms)), [this] { return cancelled; });
    }

    // The queue is not emptied: later jobs still start, and find the flag set in their own checks
    // and sleeps. A refusal by the handler leaves flag and network untouched.
    bool UpgradeSession::tryCancel()
    {
        // The handler decides first, under its own lock: refused while erasing or writing.
        if (bootLoader != nullptr && ! bootLoader->tryCancel())
            return false;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            cancelled = true;
        }
        changed.notify_all();
        networkCancel.cancel();
        return true;
    }

    bool UpgradeSession::isCancelled() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return cancelled;
    }

    //==============================================================================
    void UpgradeSession::enterBootLoader (const juce::String& devicePort, int productId, Entering entering)
    {
        enqueue ([this, devicePort, productId, entering = std::move (entering)]
        {
            // What is in its boot loader before the request is another unit's.
            const auto watch = BootLoaderWatch::noteNow();
            {
                auto output = MidiPorts::service().openOutput (devicePort);
                // A cancel that came while the job was queued takes the same exit, so the device
                // is not sent into its boot loader.
                if (output == nullptr || isCancelled())
                {
                    if (entering.requested)
                        entering.requested (false);
                    entering.done (juce::Result::fail (UpgradeFlow::Text::couldNotOpenDevice (devicePort)), {});
                    return;
                }
                sendUpgradeModeRequest (*output, productId);
                if (entering.requested)
                    entering.requested (true);
                // The output stays in scope through the wait. A cancel only cuts the wait short;
                // the steps below still follow.
                sleep (timing.restartWaitMs);
            }
            if (entering.restarted)
                entering.restarted();

            // With a chooser the job ends here and the worker is free while the user decides;
            // opening the port is a job of its own, queued by `use`.
            if (entering.choose)
            {
                entering.choose (chooseBootLoader (productId, watch, entering.done));
                return;
            }

            juce::String port;
            bool appeared = false;
            auto found = findNewBootLoaderNow (watch, timing.bootLoaderWaitMs, port, appeared);
            if (found.wasOk())
                found = openBootLoaderNow (port, productId, watch);
            // Resets only if a boot loader appeared since the request, whether it was one that
            // would not open or several that could not be told apart. A plain timeout with none
            // listed resets nothing.
            if (found.failed() && appeared)
                resetAfterFailure();
            entering.done (found, port);
        });
    }

    UpgradeSession::BootLoaderChoice UpgradeSession::chooseBootLoader (int productId, BootLoaderWatch watch,
                                                                        std::function<void (juce::Result, juce::String)> done)
    {
        BootLoaderChoice choice;
        choice.watch = watch;
        // Holds `this`, so the choice must not be used after the session is gone. `done` is copied
        // into each queued job, which leaves it usable for the next call.
        choice.use = [this, productId, watch, done = std::move (done)] (const juce::String& port)
        {
            enqueue ([this, productId, watch, done, port] { done (openBootLoaderNow (port, productId, watch), port); });
        };
        return choice;
    }

    juce::Result UpgradeSession::openBootLoaderNow (const juce::String& port, int productId, const BootLoaderWatch& watch)
    {
        auto& h = handler (productId);
        // Checked before start(), as the other unit's port must not be touched. The handler is
        // stopped here too, since an earlier choice may have left it started on another port.
        if (watch.belongsToAnotherUnit (port))
        {
            h.stop();
            return juce::Result::fail (UpgradeFlow::Text::anotherUnits (port));
        }
        h.start (port);
        if (! h.hasInput() || ! h.hasOutput())
        {
            h.stop();
            return juce::Result::fail (UpgradeFlow::Text::couldNotOpen (port));
        }
        return juce::Result::ok();
    }

    // Looks at least once, even with `ms` at 0 or after a cancel. One new port succeeds and
    // several fail at once; only none keeps it polling. With the defaults of 10000 ms and 20 ms
    // that is about 500 looks at most. `appeared` reflects the last look.
    juce::Result UpgradeSession::findNewBootLoaderNow (const BootLoaderWatch& watch, int ms, juce::String& port, bool& appeared)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + ms;
        for (;;)
        {
            const auto ports = watch.portsNow();
            appeared = ! ports.appeared.isEmpty();
            if (ports.appeared.size() == 1)
            {
                port = ports.appeared[0];
                return juce::Result::ok();
            }
            if (ports.appeared.size() > 1)
                return juce::Result::fail (UpgradeFlow::Text::severalBootLoaders (ports.appeared));
            if (juce::Time::getMillisecondCounterHiRes() >= until || ! sleep (timing.pollMs))
            {
                auto text = UpgradeFlow::Text::noBootLoaderAppeared (ms);
                // Ports that were there before the request are named in the text, so the user
                // learns why a visible boot loader was not taken.
                for (const auto& other : ports.before)
                    text << "; " << UpgradeFlow::Text::anotherUnits (other);
                return juce::Result::fail (text);
            }
        }
    }

    // Does nothing unless the front end set the callback. The handler is stopped before the resets
    // go out to the boot-loader ports.
    void UpgradeSession::resetAfterFailure()
    {
        if (! callbacks.resetAfterFailure)
            return;
        if (bootLoader != nullptr)
            bootLoader->stop();
        callbacks.resetAfterFailure (resetAllBootLoaders());
    }

    void UpgradeSession::fetchCatalogue (int productId, std::function<void (juce::Result, juce::ValueTree)> done)
    {
        enqueue ([this, productId, done = std::move (done)]
        {
            juce::ValueTree firmwares ("firmwares");
            // The cancel object is shared with tryCancel and the destructor, which use it to break
            // off a request from another thread. `done` receives the tree on failure as well.
            const auto result = Product::fetchAvailableFirmwares (productId, firmwares, &networkCancel);
            done (result, firmwares);
        });
    }

    void UpgradeSession::download (const juce::URL& url, const juce::String& sha256, const juce::File& target,
                                   std::function<void (juce::Result)> done)
    {
        enqueue ([this, url, sha256, target, done = std::move (done)]
        {
            auto limits = timing.download;
            // Replaces whatever limit the timing table holds: an image above maxProgramSize could
            // not be flashed anyway.
            limits.maxBytes = maxProgramSize;
            done (FirmwareDownload::toFile (url, target, limits, sha256, [this] { return isCancelled(); }));
        });
    }

    void UpgradeSession::openStuckUnit (const juce::String& bootLoaderPort, int productId, std::function<void (juce::Result)> done)
    {
        // The erase code and the firmware-name check are the product's: a handler made for the
        // last unit upgraded may be another product's.
        if (bootLoader != nullptr && bootLoader->getProductId() != productId)
            bootLoader.reset();

        enqueue ([this, bootLoaderPort, productId, done = std::move (done)]
        {
            auto& h = handler (productId);
            // No watch is consulted, unlike in openBootLoaderNow: a stuck unit's port was there
            // beforehand by its nature.
            h.start (bootLoaderPort);
            if (! h.hasInput() || ! h.hasOutput())
            {
                h.stop();
                done (juce::Result::fail (UpgradeFlow::Text::couldNotOpen (bootLoaderPort)));
                return;
            }
            done (juce::Result::ok());
        });
    }

    void UpgradeSession::flash (const juce::String& devicePort, std::function<void (Outcome)> done)
    {
        enqueue ([this, devicePort, done = std::move (done)] { done (flashNow (devicePort)); });
    }

    //==============================================================================
    namespace
    {
        /** A port as it is told apart from another of the same name: by the system's identifier
            where it keeps one. */
        juce::String keyOf (const MidiPorts::Port& port)
        {
            // The prefixes keep the two kinds apart: a port with identifier "5" gives "id:5", one
            // without an identifier but named "5" gives "name:5".
            return port.identifier.isNotEmpty() ? "id:" + port.identifier : "name:" + port.name;
        }

        /** The product's own ports listed now, inputs with an output of the same name. */
        juce::StringArray productPortsNow (int productId)
        {
            auto& service = MidiPorts::service();
            const auto outputs = service.getOutputNames();
            juce::StringArray keys;
            for (const auto& p : service.getInputs())
                if (Product::fromDeviceName (p.name) == productId && outputs.contains (p.name) && ! PortNames::isBootLoaderPort (p.name))
                    keys.add (keyOf (p));
            return keys;
        }
    } // namespace

    bool UpgradeSession::waitForPort (const std::function<bool (const MidiPorts::Port&)>& isDevice, juce::String& port)
    {
        // Back in normal operation means its own ports again, in and out, and no boot loader's.
        const auto until = juce::Time::getMillisecondCounterHiRes() + timing.returnWaitMs;
        for (;;)
        {
            auto& service = MidiPorts::service();
            const auto outputs = service.getOutputNames();
            for (const auto& input : service.getInputs())
            {
                if (isDevice (input) && outputs.contains (input.name) && ! PortNames::isBootLoaderPort (input.name))
                {
                    port = input.name;
                    return true;
                }
            }
            if (juce::Time::getMillisecondCounterHiRes() >= until || ! sleep (timing.pollMs))
                return false;
        }
    }

    // A given name must match exactly; with an empty one, the first listed port of the product
    // will do, even if it belongs to another unit.
    bool UpgradeSession::waitForReturn (const juce::String& devicePort, int productId, juce::String& port)
    {
        return waitForPort ([&] (const MidiPorts::Port& p)
                            { return devicePort.isNotEmpty() ? p.name == devicePort : Product::fromDeviceName (p.name) == productId; },
                            port);
    }

    UpgradeSession::Outcome UpgradeSession::flashNow (const juce::String& devicePort)
    {
        Outcome outcome;
        auto* h = bootLoader.get();
        if (h == nullptr)
        {
            outcome.result = juce::Result::fail (UpgradeFlow::Text::firmwareError);
            return outcome;
        }

        UpgradeHistory::Entry entry;
        entry.productId = h->getProductId();
        entry.port = devicePort;
        entry.imageName = h->getProgramFile().getFileName();
        entry.bytes = h->getProgramSize();
        if (h->getProgramData() != nullptr)
            entry.sha256 = UpgradeHistory::sha256Of (h->getProgramData(), (size_t) h->getProgramSize());

        juce::File file;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            file = historyFile;
        }
        // The attempt is on record before the device is left without firmware.
        juce::Result opened = juce::Result::ok();
        handlerOwner->beforeErase = [&entry, &file, &opened] { opened = UpgradeHistory::open (entry, file); };

        // A stuck unit's boot loader is its only port: what its product shows now is other units'.
        std::optional<juce::StringArray> listedBefore;
        if (PortNames::isBootLoaderChoice (devicePort))
            listedBefore = productPortsNow (entry.productId);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        outcome.exchangeRan = h->hasInput() && h->hasOutput() && BootLoaderHandler::isValidProgramSize (h->getProgramSize());
        outcome.result = h->sendProgram();
        handlerOwner->beforeErase = nullptr;
        h->stop();

        if (outcome.result.wasOk())
        {
            if (callbacks.status)
                callbacks.status ("Waiting for " + Product::getName (entry.productId) + "...", BootLoaderHandler::Phase::idle);
            // A rescued unit had no port of its own: it is one of its product's that was not there.
            outcome.cameBack = listedBefore ? waitForPort ([&] (const MidiPorts::Port& p)
                                                           { return Product::fromDeviceName (p.name) == entry.productId && ! listedBefore->contains (keyOf (p)); },
                                                           outcome.returnPort)
                                            : waitForReturn (devicePort, entry.productId, outcome.returnPort);
        }

        entry.blocksAcknowledged = (int) ((h->getBytesWritten() + blockSize - 1) / blockSize);
        entry.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        entry.result = outcome.result.failed() ? outcome.result.getErrorMessage()
                                               : outcome.cameBack ? juce::String ("ok")
                                                                  : "ok, " + outcome.describeReturn (entry.productId);
        auto written = UpgradeHistory::append (entry, file);
        if (opened.failed())
            written = opened;
        outcome.historyWritten = written.wasOk();
        outcome.historyError = written.getErrorMessage();

        if (outcome.result.failed())
            resetAfterFailure();
        return outcome;
    }
} // namespace zelko
