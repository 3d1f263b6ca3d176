#include "BootLoaderHandler.h"

#include "BootLoaderMessages.h"

#include "Platform.h"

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

        Clock::time_point addMs (Clock::time_point from, double ms)
        {
            return from + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::milli> (ms));
        }

        /** Sleeps until shortly before `deadline`, then waits out the rest precisely: never earlier. */
        void sleepUntil (Clock::time_point deadline)
        {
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
        if (midiInput != nullptr)
            midiInput->start();
    }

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
        return size >= (std::uint64_t) minProgramSize && size <= (std::uint64_t) maxProgramSize;
    }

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
            const int n = in.read (programData + total, limit - total);
            if (n <= 0)
                break;
            total += n;
        }
        programSize = (std::uint64_t) total;
    }

    void Handler::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
    {
        // Raw bytes: the answers are Note Ons whose velocity may be 0.
        const auto* d = message.getRawData();
        if (message.getRawDataSize() < 3 || d[0] != 0x9F)
            return;

        // Only the awaited answer counts; the flags keep the meaning the answer table gives them.
        const auto waitingFor = awaited.load();
        if (d[2] == 0x7F)
        {
            if (waitingFor != Awaited::reset)
                return;
            restartNeeded = true;
        }
        else if (d[1] == 0x7F && waitingFor == Awaited::connect)
            connectAck = true;
        else if (d[1] == 0x00 && waitingFor == Awaited::erase)
            eraseAck = true;
        else if (d[1] == 0x01 && waitingFor == Awaited::block)
            blockAck = true;
        else if (d[1] == 0x02 && waitingFor == Awaited::reset)
            resetAck = true;
        else
            return;

        // Through the lock, so that a waiter between its test and its sleep cannot miss the wake-up.
        {
            const std::lock_guard<std::mutex> lock (answerMutex);
        }
        answerArrived.notify_all();
    }

    bool Handler::tryCancel()
    {
        {
            const std::lock_guard<std::mutex> lock (phaseMutex);
            if (phase == Phase::erasing || phase == Phase::writing)
                return false;
            cancelled = true;
        }
        {
            const std::lock_guard<std::mutex> lock (answerMutex);
        }
        answerArrived.notify_all();
        return true;
    }

    bool Handler::enter (Phase next)
    {
        const std::lock_guard<std::mutex> lock (phaseMutex);
        if (cancelled)
            return false;
        phase = next;
        return true;
    }

    void Handler::sendPacketAwaiting (const std::uint8_t* bytes, size_t count, Awaited answer)
    {
        // Awaited from the last message on: the device answers only once it has the whole packet,
        // and a stale answer arriving while the packet is still being sent is not this one's.
        sendPacketBytes (bytes, count - 1);
        awaited = answer;
        if (! cancelled)
            send (makeNibbleNote (bytes[count - 1]), true);
    }

    void Handler::cancel()
    {
        {
            const std::lock_guard<std::mutex> lock (phaseMutex);
            cancelled = true;
        }
        {
            const std::lock_guard<std::mutex> lock (answerMutex);
        }
        answerArrived.notify_all();
    }

    void Handler::clearFlags()
    {
        awaited = Awaited::nothing;
        resetAck = false;
        blockAck = false;
        eraseAck = false;
        connectAck = false;
        restartNeeded = false;
    }

    void Handler::pause()
    {
        // A floor, not an average: the next message leaves no sooner than one pause after this
        // one did, and an overslept pause is not made up by shorter ones later.
        pausedAfter = lastSent;
        sleepUntil (addMs (lastSent, timing.pauseMs));
        ++pauseCount;
    }

    void Handler::send (const juce::MidiMessage& message, bool counted)
    {
        lastSent = Clock::now();
        if (pausedAfter)
        {
            const double gap = msBetween (*pausedAfter, lastSent);
            if (pauseCount == 1 || gap < minPauseGapMs)
                minPauseGapMs = gap;
            pausedAfter.reset();
        }

        midiOutput->sendMessageNow (message);
        if (counted && pauseCounter++ % 2 == 1 && pacing && ! cancelled)
            pause();
    }

    void Handler::sendPacketBytes (const std::uint8_t* bytes, size_t count)
    {
        for (size_t i = 0; i < count && ! cancelled; ++i)
            send (makeNibbleNote (bytes[i]), true);
    }

    void Handler::sleepMs (double ms)
    {
        waitUntil ([] { return false; }, ms);
    }

    double Handler::waitUntil (const std::function<bool()>& done, double ms)
    {
        const auto start = Clock::now();
        const auto deadline = addMs (start, ms);
        {
            std::unique_lock<std::mutex> lock (answerMutex);
            answerArrived.wait_until (lock, deadline, [&] { return done() || cancelled; });
        }
        return msBetween (start, Clock::now());
    }

    void Handler::showProgress (std::uint64_t k)
    {
        if (owner != nullptr)
            owner->setProgress (0.8 + 0.2 * (double) k / (double) (programSize + 3));
    }

    juce::Result Handler::sendProgram()
    {
        if (midiInput == nullptr)
            return juce::Result::fail ("No MIDI input device is open");
        if (midiOutput == nullptr)
            return juce::Result::fail ("No MIDI output device is open");

        clearFlags();
        if (! isValidProgramSize (programSize) || programData == nullptr)
            return juce::Result::fail ("Firmware Error!");

        struct PhaseReset
        {
            BootLoaderHandler& h;
            const Clock::time_point start = Clock::now();
            ~PhaseReset()
            {
                h.lastExchangeMs = msBetween (start, Clock::now());
                h.awaited = Awaited::nothing;
                const std::lock_guard<std::mutex> lock (h.phaseMutex);
                h.phase = Phase::idle;
            }
        } phaseReset { *this };

        auto failWith = [this] (const char* text)
        {
            clearFlags();
            return juce::Result::fail (text);
        };
        auto setStatus = [this] (const char* text)
        {
            if (owner != nullptr)
                owner->setStatusText (text);
        };
        const auto cancelledResult = [&] { return failWith ("Cancelled"); };

        Platform::preferPreciseSleeps();

        const double slice = timing.sliceMs;
        const double budget = slice * timing.budgetSlices;

        pacing = timing.pacing == Timing::Pacing::on || (timing.pacing == Timing::Pacing::bySystem && _mac_major >= 15);
        pauseCounter = 1;
        pauseCount = 0;
        minPauseGapMs = 0;
        pausedAfter.reset();
        bytesWritten = 0;

        if (! enter (Phase::connecting))
            return cancelledResult();
        showProgress (0);
        setStatus ("Connecting...");

        const auto connect = makeConnectPacket();
        send (makeLeadIn(), false);
        sendPacketAwaiting (connect.data(), connect.size(), Awaited::connect);
        waitUntil ([this] { return connectAck.load(); }, budget);
        if (cancelled)
            return cancelledResult();
        if (! connectAck)
            return failWith ("Could not connect to hardware");

        sleepMs (timing.gapMs);
        if (! enter (Phase::erasing))
            return cancelledResult();
        showProgress (1);
        setStatus ("Erasing...");
        if (owner != nullptr)
            owner->aboutToErase();
        const auto erase = makeErasePacket (productId);
        send (makeLeadIn(), true);
        sendPacketAwaiting (erase.data(), erase.size(), Awaited::erase);

        // Time spent waiting, carried from the erase into the block waits as the slice counter was.
        double counter = waitUntil ([this] { return eraseAck.load(); }, budget);
        if (cancelled)
            return cancelledResult();
        if (! eraseAck)
            return failWith ("Could not erase existing firmware");

        awaited = Awaited::nothing;
        if (! enter (Phase::writing))
            return cancelledResult();
        sleepMs (timing.gapMs);
        showProgress (2);
        setStatus ("Installing...");

        const double counterLimit = slice * (timing.budgetSlices - 1);
        const auto blockDone = [this] { return blockAck.load(); };

        for (int block = 0; (std::uint64_t) block * blockSize < programSize; ++block)
        {
            blockAck = false;
            const auto packet = makeWritePacket (block, programData + (size_t) block * blockSize);
            const std::uint64_t blockStart = (std::uint64_t) block * blockSize;

            // Byte by byte, so that the bar moves within a block.
            constexpr int dataStart = 17;
            awaited = Awaited::nothing;
            for (int i = 0; i < writePacketSize && ! cancelled; ++i)
            {
                if (i == writePacketSize - 1)
                    awaited = Awaited::block;
                send (makeNibbleNote (packet[(size_t) i]), true);
                const int inBlock = i + 1 - dataStart;
                if (inBlock > 0 && inBlock <= blockSize && inBlock % 64 == 0)
                {
                    const auto sent = juce::jmin (blockStart + (std::uint64_t) inBlock, programSize);
                    showProgress (blockStart + (std::uint64_t) inBlock);
                    if (owner != nullptr)
                        owner->setBytesSent (sent, programSize);
                }
            }

            const double waited = waitUntil (blockDone, juce::jmax (0.0, counterLimit - counter));
            if (cancelled)
                return cancelledResult();
            if (blockAck)
            {
                counter += waited;
            }
            else
            {
                // The counter has run out: it starts again, and after the slice that noticed,
                // the block gets a whole budget of its own.
                const double further = waitUntil (blockDone, slice + budget);
                if (cancelled)
                    return cancelledResult();
                if (! blockAck)
                    return failWith ("Could not write new firmware");
                counter = juce::jmax (0.0, further - slice);
            }

            bytesWritten = juce::jmin (blockStart + blockSize, programSize);
            showProgress (blockStart + blockSize);
            if (owner != nullptr)
                owner->setBytesSent (bytesWritten, programSize);
        }

        awaited = Awaited::nothing;
        {
            // Past the write: a close may now be accepted, and the reset still goes out.
            const std::lock_guard<std::mutex> lock (phaseMutex);
            phase = Phase::resetting;
        }
        sleepMs (timing.gapMs);
        setStatus ("Resetting...");
        resetAck = false;
        restartNeeded = false;
        const auto reset = makeResetPacket();
        send (makeLeadIn(), true);
        sendPacketAwaiting (reset.data(), reset.size(), Awaited::reset);

        waitUntil ([this] { return resetAck || restartNeeded; }, budget);
        if (cancelled)
            return cancelledResult();

        // A boot loader that stays silent on reset has restarted already.
        if (restartNeeded && ! resetAck)
            return failWith ("Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect");

        clearFlags();
        sleepMs (timing.gapMs);
        return juce::Result::ok();
    }
} // namespace zelko
