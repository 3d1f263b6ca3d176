#include "FirmwareUpgradeHandler.h"

#include "BootLoaderMessages.h"

#include <chrono>
#include <thread>

namespace zelko
{
    int _mac_major = 0;

    namespace
    {
        double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

        void sleepUntil (double deadlineMs)
        {
            for (double left = deadlineMs - nowMs(); left > 0; left = deadlineMs - nowMs())
                std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (left));
        }
    } // namespace

    using Handler = FirmwareUpgradeComponent::MidiInputHandler;

    Handler::MidiInputHandler (Owner* o, int pid) : MidiInputHandler (o, pid, Timing {}) {}

    Handler::MidiInputHandler (Owner* o, int pid, Timing t)
        : owner (o), productId (pid), timing (t)
    {
    }

    Handler::~MidiInputHandler()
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

        if (d[2] == 0x7F)
            restartNeeded = true;
        else if (d[1] == 0x7F)
            connectAck = true;
        else if (d[1] == 0x00)
            eraseAck = true;
        else if (d[1] == 0x01)
            blockAck = true;
        else if (d[1] == 0x02)
            resetAck = true;
        else
            return;

        // No lock: a wake-up lost in a race costs the waiter at most one short wait.
        answerArrived.notify_all();
    }

    void Handler::clearFlags()
    {
        resetAck = false;
        blockAck = false;
        eraseAck = false;
        connectAck = false;
        restartNeeded = false;
    }

    void Handler::pause()
    {
        // Pauses are kept against the clock: each is due one pause after the previous one was due,
        // so none ends before its time and oversleeping one shortens the next ones instead of
        // adding up. After a stall the schedule catches up by at most a few pauses, so that only
        // a few messages go out back to back.
        constexpr double maxCatchUpPauses = 4;
        pauseDeadline = juce::jmax (pauseDeadline + timing.pauseMs, nowMs() - maxCatchUpPauses * timing.pauseMs);
        sleepUntil (pauseDeadline);
        ++pauseCount;
    }

    void Handler::send (const juce::MidiMessage& message, bool counted)
    {
        midiOutput->sendMessageNow (message);
        if (counted && pauseCounter++ % 2 == 1 && pacing)
            pause();
    }

    void Handler::sendPacketBytes (const std::uint8_t* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            send (makeNibbleNote (bytes[i]), true);
    }

    void Handler::sleepMs (double ms)
    {
        sleepUntil (nowMs() + ms);
        pauseDeadline = nowMs();
    }

    double Handler::waitUntil (const std::function<bool()>& done, double ms)
    {
        const double start = nowMs();
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        const bool canDispatch = mm != nullptr && mm->isThisTheMessageThread();

        while (! done() && nowMs() - start < ms)
        {
            {
                std::unique_lock<std::mutex> lock (answerMutex);
                answerArrived.wait_for (lock, std::chrono::milliseconds (1), done);
            }
            if (done())
                break;

            // One pending event, or a 1-ms sleep when there is none: the GUI stays alive.
            if (! canDispatch || ! mm->runDispatchLoopUntil (0))
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        const double waited = nowMs() - start;
        pauseDeadline = nowMs();
        return waited;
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

        const double slice = timing.sliceMs;
        const double budget = slice * timing.budgetSlices;

        pacing = timing.alwaysPace || _mac_major >= 15;
        pauseCounter = 1;
        pauseCount = 0;
        pauseDeadline = nowMs();
        bytesWritten = 0;

        showProgress (0);
        setStatus ("Connecting...");

        const auto connect = makeConnectPacket();
        send (makeLeadIn(), false);
        sendPacketBytes (connect.data(), connect.size());
        waitUntil ([this] { return connectAck.load(); }, budget);
        if (! connectAck)
            return failWith ("Could not connect to hardware");

        sleepMs (timing.gapMs);
        showProgress (1);
        setStatus ("Erasing...");
        const auto erase = makeErasePacket (productId);
        send (makeLeadIn(), true);
        sendPacketBytes (erase.data(), erase.size());

        // Time spent waiting, carried from the erase into the block waits as the slice counter was.
        double counter = waitUntil ([this] { return eraseAck.load(); }, budget);
        if (! eraseAck)
            return failWith ("Could not erase existing firmware");

        sleepMs (timing.gapMs);
        showProgress (2);
        setStatus ("Installing...");

        const double counterLimit = slice * (timing.budgetSlices - 1);
        const auto blockDone = [this] { return blockAck.load(); };

        for (int block = 0; (std::uint64_t) block * blockSize < programSize; ++block)
        {
            blockAck = false;
            const auto packet = makeWritePacket (block, programData + (size_t) block * blockSize);
            sendPacketBytes (packet.data(), packet.size());

            const double waited = waitUntil (blockDone, juce::jmax (0.0, counterLimit - counter));
            if (blockAck)
            {
                counter += waited;
            }
            else
            {
                // The counter has run out: it starts again, and after the slice that noticed,
                // the block gets a whole budget of its own.
                const double further = waitUntil (blockDone, slice + budget);
                if (! blockAck)
                    return failWith ("Could not write new firmware");
                counter = juce::jmax (0.0, further - slice);
            }

            bytesWritten = juce::jmin ((std::uint64_t) (block + 1) * blockSize, programSize);
            showProgress ((std::uint64_t) (block + 1) * blockSize);
        }

        sleepMs (timing.gapMs);
        setStatus ("Resetting...");
        resetAck = false;
        const auto reset = makeResetPacket();
        send (makeLeadIn(), true);
        sendPacketBytes (reset.data(), reset.size());

        waitUntil ([this] { return resetAck || restartNeeded; }, budget);

        // A boot loader that stays silent on reset has restarted already.
        if (restartNeeded && ! resetAck)
            return failWith ("Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect");

        clearFlags();
        sleepMs (timing.gapMs);
        return juce::Result::ok();
    }
} // namespace zelko
