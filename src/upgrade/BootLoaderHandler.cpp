/*
 * Drives a boot-loader upgrade over real MIDI ports: it loads an image into memory, asks a
 * BootLoaderExchange for one action after another and carries each out on the steady clock.
 * start() and openProgram() come first, then sendProgram() blocks its caller until the exchange
 * finishes. Meanwhile answers come in on the MIDI thread, cancels may come from other threads, and
 * a polling thread looks for a lost port. These meet the sending loop under one mutex and wake it
 * through answerArrived.
 */
#include "BootLoaderHandler.h"

#include "BootLoaderMessages.h"

#include "Platform.h"
#include "UpgradeFlow.h"

#include <chrono>
#include <thread>

namespace zelko
{
    int _mac_major = 0;

    int macMajorOfThisSystem()
    {
        // The type code less the macOS base on every system: far above 15 outside macOS, so the
        // pacing is on everywhere but on macOS before 10.15.
        return (int) juce::SystemStats::getOperatingSystemType() - (int) juce::SystemStats::MacOSX;
    }

    namespace
    {
        using Clock = std::chrono::steady_clock;

        double msBetween (Clock::time_point from, Clock::time_point to)
        {
            return std::chrono::duration<double, std::milli> (to - from).count();
        }

        // The cast drops what is finer than one clock tick, so fractional deadlines such as 33.5
        // ms keep their fraction.
        Clock::time_point addMs (Clock::time_point from, double ms)
        {
            return from + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::milli> (ms));
        }

        /** Sleeps until shortly before `deadline`, then waits out the rest precisely: never earlier. */
        void sleepUntil (Clock::time_point deadline)
        {
            // A system sleep may wake late, so it aims 150 microseconds early and the loop below
            // yields through the rest. With 1 ms to go, about 850 microseconds are slept; with 100
            // left, none are.
            constexpr auto spin = std::chrono::microseconds (150);
            if (Clock::now() + spin < deadline)
                std::this_thread::sleep_until (deadline - spin);
            while (Clock::now() < deadline)
                std::this_thread::yield();
        }

    } // namespace

    using Handler = BootLoaderHandler;

    Handler::BootLoaderHandler (Owner* o, int pid) : BootLoaderHandler (o, pid, Timing {}) {}

    Handler::BootLoaderHandler (Owner* o, int pid, Timing t)
        : owner (o), productId (pid), timing (t)
    {
    }

    Handler::~BootLoaderHandler()
    {
        // The input goes first, so no answer arrives while the rest is torn down.
        midiInput.reset();
        midiOutput.reset();
    }

    void Handler::start (const juce::String& portName)
    {
        stop();
        auto& service = MidiPorts::service();
        midiInput = service.openInput (portName, this);
        midiOutput = service.openOutput (portName);
        this->portName = portName;
        portIdentifier = {};
        for (const auto& p : service.getOutputs())
            if (p.name == portName)
            {
                // The first listed output of that name gives the identifier. If it stays empty,
                // portIsListed() compares names instead.
                portIdentifier = p.identifier;
                break;
            }
        if (midiInput != nullptr)
            midiInput->start();
    }

    // Not to be called while sendProgram() runs, which uses midiOutput without holding the mutex.
    void Handler::stop()
    {
        if (midiInput == nullptr)
            return;
        midiInput->stop();
        midiInput.reset();
        midiOutput.reset();
    }

    bool Handler::isValidProgramSize (std::uint64_t size)
    {
        return isValidImageSize (size);
    }

    // Frees the old image first, so a file that can't be opened leaves size 0 and no data. The
    // exchange reads this buffer through a plain pointer, so no new image may be loaded while
    // sendProgram() runs.
    void Handler::openProgram (const juce::File& file)
    {
        programData.free();
        programSize = 0;
        programFile = file;

        juce::FileInputStream in (file);
        if (! in.openedOk())
            return;

        // One byte more than the largest image tells a too-large file without reading it whole.
        // Zero-filled, so the image is followed by 0x00 and the last block is padded with zeros.
        constexpr int limit = maxProgramSize + 1;
        programData.calloc ((size_t) limit + 1);

        int total = 0;
        while (total < limit)
        {
            // A read may return fewer bytes than asked for, hence the loop; 0 or a negative count
            // ends it.
            const int n = in.read (programData + total, limit - total);
            if (n <= 0)
                break;
            total += n;
        }
        programSize = (std::uint64_t) total;
    }

    void Handler::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (exchange == nullptr)
                return;
            exchange->take (message);
            // Counts every message, even one the exchange passes over: the sending loop then just
            // asks next() again and gets a fresh action.
            ++answersTaken;
        }
        answerArrived.notify_all();
    }

    bool Handler::tryCancel()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (exchange != nullptr && ! exchange->tryCancel())
                return false;
            // Also reached with no exchange yet; sendProgram() then hands the flag to the exchange
            // it creates. Nothing here clears it again.
            cancelled = true;
        }
        answerArrived.notify_all();
        return true;
    }

    void Handler::cancel()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            cancelled = true;
            if (exchange != nullptr)
                exchange->cancel();
        }
        answerArrived.notify_all();
    }

    // Called with the mutex held since next() gave the action, and the wait releases it only once
    // it is listening. An answer can therefore not slip in unseen between the two. The counter is
    // compared with its value on entry, so only an answer from now on ends the wait, and spurious
    // wake-ups don't.
    void Handler::waitForAnswer (std::unique_lock<std::mutex>& lock, double untilMs)
    {
        const auto deadline = addMs (exchangeStart, untilMs);
        const auto seen = answersTaken;
        answerArrived.wait_until (lock, deadline, [&] { return answersTaken != seen || cancelled || portGone; });
    }

    bool Handler::portIsListed() const
    {
        for (const auto& p : MidiPorts::service().getOutputs())
            if (portIdentifier.isNotEmpty() ? p.identifier == portIdentifier : p.name == portName)
                return true;
        return false;
    }

    void Handler::watchPort (std::stop_token stop)
    {
        std::mutex pollMutex;
        std::condition_variable_any poll;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (pollMutex);
                // The condition never comes true, so this is a sleep of portPollMs that a stop
                // request cuts short; sendProgram() need not wait out a whole poll when it ends.
                if (poll.wait_for (lock, stop, std::chrono::milliseconds (portPollMs), [] { return false; }) || stop.stop_requested())
                    return;
            }
            if (portIsListed())
                continue;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                // After the reset's request the unit restarts, and its boot loader's port goes:
                // that is its way back, not a unit pulled out.
                if (exchange == nullptr || exchange->hasFinished() || exchange->getPhase() == Phase::resetting)
                    return;
                // Only the exchange is cancelled, not the handler's own flag, so sendProgram() can
                // tell a lost port from a cancel that was asked for.
                portGone = true;
                exchange->cancel();
            }
            answerArrived.notify_all();
            return;
        }
    }

    // Each turn takes one action from next() under the lock and carries it out, until the finished
    // action brings the result. Missing ports are refused before any thread is started.
    juce::Result Handler::sendProgram()
    {
        if (midiInput == nullptr)
            return juce::Result::fail ("No MIDI input device is open");
        if (midiOutput == nullptr)
            return juce::Result::fail ("No MIDI output device is open");

        // The pacing is the engine's decision, taken from the system itself whatever a front end set.
        _mac_major = macMajorOfThisSystem();
        // With bySystem, 15 (macOS 10.15) is paced and 14 is not; on and off decide without
        // looking at the system.
        const bool paced = timing.pacing == Timing::Pacing::on || (timing.pacing == Timing::Pacing::bySystem && _mac_major >= 15);

        {
            const std::lock_guard<std::mutex> lock (mutex);
            exchange = std::make_unique<BootLoaderExchange> (productId, programData.getData(), programSize, paced, timing);
            if (cancelled)
                exchange->cancel();
        }
        pauseCount = 0;
        minPauseGapMs = 0;
        bytesWritten = 0;
        if (isValidImageSize (programSize))
            Platform::preferPreciseSleeps();

        portGone = false;
        // Leaving the function by any return requests a stop and joins this thread, so it can't
        // outlive the exchange it watches.
        std::jthread portWatch ([this] (std::stop_token stop) { watchPort (stop); });

        // Zero of the exchange's clock: each untilMs counts from here, and both kinds of wait add
        // it back to get a real deadline.
        exchangeStart = Clock::now();
        bool eraseAnnounced = false;
        for (;;)
        {
            BootLoaderExchange::Action action;
            {
                std::unique_lock<std::mutex> lock (mutex);
                action = exchange->next (msBetween (exchangeStart, Clock::now()));
                phase = exchange->getPhase();
                pauseCount = exchange->getPauseCount();
                minPauseGapMs = exchange->getMinPauseGapMs();
                bytesWritten = exchange->getBytesWritten();

                // An answer's wait ends when the answer arrives; a pause is never cut short.
                if (action.kind == BootLoaderExchange::Action::Kind::wait && ! action.pacingPause)
                {
                    waitForAnswer (lock, action.untilMs);
                    continue;
                }
            }

            using Kind = BootLoaderExchange::Action::Kind;
            // The lock has been released by now, so a slow send or owner callback doesn't hold up
            // answers, and the owner may call cancel() from a callback without a deadlock.
            switch (action.kind)
            {
                case Kind::send:
                    // The erasing phase's first message opens the erase: from it on a cut leaves
                    // the device without firmware, so the owner hears of it before it leaves.
                    if (! eraseAnnounced && phase == Phase::erasing)
                    {
                        eraseAnnounced = true;
                        if (owner != nullptr)
                            owner->aboutToErase();
                    }
                    midiOutput->sendMessageNow (action.message);
                    break;
                case Kind::wait:
                    sleepUntil (addMs (exchangeStart, action.untilMs));
                    break;
                case Kind::status:
                    if (owner != nullptr)
                        owner->setStatusText (action.text);
                    break;
                case Kind::progress:
                    if (owner != nullptr)
                        owner->setProgress (action.progress);
                    break;
                case Kind::bytesSent:
                    if (owner != nullptr)
                        owner->setBytesSent (action.sent, action.total);
                    break;
                case Kind::finished:
                {
                    lastExchangeMs = msBetween (exchangeStart, Clock::now());
                    // Released before portWatch is joined, as it belongs to the inner scope. Held
                    // any longer, it could block the watcher on the mutex while this thread waits
                    // for it to end.
                    const std::lock_guard<std::mutex> lock (mutex);
                    if (portGone && ! cancelled)
                        return juce::Result::fail (UpgradeFlow::Text::disconnectedDuringUpgrade (productId));
                    return action.result;
                }
            }
        }
    }
} // namespace zelko
