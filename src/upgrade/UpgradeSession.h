#pragma once

#include "BootLoaderHandler.h"
#include "BootLoaderWatch.h"
#include "FirmwareDownload.h"
#include "Network.h"
#include "UpgradeHistory.h"

#include <juce_data_structures/juce_data_structures.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zelko
{
    /** One firmware upgrade, without a window: the upgrade-mode request and the wait for the
        boot loader's ports, the catalogue and the download, connect, erase, write and reset
        through the boot-loader handler, and the wait for the device's return. Every job runs on
        the session's own worker, one after the other; what a job reports (status texts,
        progress, its end) is called on that worker. The wizard and `lumo firmware flash` are its
        two front ends. */
    class UpgradeSession
    {
    public:
        /** Every wait of an upgrade, in one table; the defaults are the real ones. */
        struct Timing
        {
            BootLoaderHandler::Timing handler; // the exchange's
            int restartWaitMs = 1350;     // after the upgrade-mode request
            int bootLoaderWaitMs = 10000; // for the boot loader's ports to appear (lumo)
            int returnWaitMs = 10000;     // for the device to come back after its reset
            int pollMs = 20;              // how often the port lists are looked at
            FirmwareDownload::Limits download;

            /** For tests, with BootLoaderDevice::Timing::fast()'s device (its boot loader shows
                within 20 ms, the device is back 10 ms after its reset): no restart wait, and
                short slices and waits, so that time-outs come quickly. */
            static Timing fast()
            {
                Timing t;
                t.handler.sliceMs = 3;
                t.restartWaitMs = 0;
                t.bootLoaderWaitMs = 1000;
                t.returnWaitMs = 3000;
                return t;
            }
        };

        /** What the session shows while it works; called on the worker, any may be empty. */
        struct Callbacks
        {
            /** A status text, with the exchange's phase when it was set. */
            std::function<void (const juce::String&, BootLoaderHandler::Phase)> status;
            std::function<void (double)> progress;              // 0 to 1
            std::function<void (std::uint64_t, std::uint64_t)> bytesSent;
            /** Set by a front end that leaves nothing behind it (lumo): after a failure that may
                have left the device in its boot loader, the session resets every boot-loader port,
                as the wizard's close does, and says how many it reached. */
            std::function<void (int ports)> resetAfterFailure;
        };

        /** Which boot-loader port to open, for a front end that lets the user choose it (the
            wizard's step 3): `use` opens the port on the worker, as often as it is called, each
            time ending in the job's `done`. A port that was in its boot loader before the request
            is refused without a packet sent to it. */
        struct BootLoaderChoice
        {
            BootLoaderWatch watch;
            std::function<void (const juce::String& port)> use;
        };

        /** What enterBootLoader reports on the way; called on the worker, any may be empty. */
        struct Entering
        {
            std::function<void (bool sent)> requested; // the request went out (false: the device's port did not open)
            std::function<void()> restarted;           // the restart's wait is over
            /** Set: the front end chooses the port. Empty: the session takes the one port that
                appears within bootLoaderWaitMs, and fails, naming them, where it cannot tell. */
            std::function<void (BootLoaderChoice)> choose;
            std::function<void (juce::Result, juce::String bootLoaderPort)> done;
        };

        /** How an upgrade ended. */
        struct Outcome
        {
            juce::Result result = juce::Result::ok();
            bool exchangeRan = false;  // the boot loader was reached (false: the image or the ports)
            bool cameBack = false;     // the device is back under its normal port name
            juce::String returnPort;   // that name
            bool historyWritten = true;
            juce::String historyError;

            /** "K-Dorn is back on \"<port>\"" or "K-Dorn has not come back: unplug it and plug it in again". */
            juce::String describeReturn (int productId) const;
        };

        explicit UpgradeSession (Callbacks callbacks);
        UpgradeSession (Callbacks callbacks, Timing timing);
        /** Cancels whatever runs, whatever its phase (the program is going), and waits for the worker. */
        ~UpgradeSession();

        const Timing& getTiming() const { return timing; }

        /** The boot-loader handler, made on first need for `productId` (which then stays). */
        BootLoaderHandler& handler (int productId);
        BootLoaderHandler* getHandler() const { return bootLoader.get(); }

        //==============================================================================
        // The jobs. Each is queued on the worker; `done` is called there at its end.

        /** The whole way into the boot loader: the boot-loader ports listed before the request
            noted, the request on `devicePort`, the restart's wait, the port that appeared after
            the request (chosen by the front end or by the session), and the handler for
            `productId` opened on it. `done` gets the boot loader's port, or the text of what
            failed (with the port it concerns, if any). */
        void enterBootLoader (const juce::String& devicePort, int productId, Entering entering);

        /** The choice enterBootLoader hands on, with `watch` as noted; a front end that made no
            request gives an empty watch, and then no port counts as another unit's. */
        BootLoaderChoice chooseBootLoader (int productId, BootLoaderWatch watch,
                                           std::function<void (juce::Result, juce::String bootLoaderPort)> done);

        /** The server's catalogue entries of a product. */
        void fetchCatalogue (int productId, std::function<void (juce::Result, juce::ValueTree)> done);

        /** Downloads an image into `target`, checked against `sha256` when the catalogue gave one. */
        void download (const juce::URL& url, const juce::String& sha256, const juce::File& target,
                       std::function<void (juce::Result)> done);

        /** A unit stuck in its boot loader (an upgrade cut short): no request and no wait, as it
            is there already. The handler, made anew for `productId` when the one there is another
            product's, is opened on `bootLoaderPort`; `done` gets what failed in the user's words.
            Call it while no job runs: the handler may be replaced on the calling thread. */
        void openStuckUnit (const juce::String& bootLoaderPort, int productId, std::function<void (juce::Result)> done);

        /** The exchange with the handler's open ports and loaded image, then the wait for the
            device's return under `devicePort` (a port of the product when empty). When
            `devicePort` is a boot loader's (a stuck unit), the unit is back once a port of its
            product appears that was not there before the exchange. Every attempt is in the
            upgrade history. */
        void flash (const juce::String& devicePort, std::function<void (Outcome)> done);

        /** Any job of the worker's (the close-down's resets, say). */
        void run (std::function<void()> job);

        /** Blocks until every queued job has ended (lumo; never the message thread). */
        void waitUntilIdle();

        //==============================================================================
        /** Cancels the running and every later job, unless the boot loader is being erased or
            written: then refused (false), in one step with the handler's phase. */
        bool tryCancel();
        bool isCancelled() const;

        /** Where the history goes (tests); by default UpgradeHistory::defaultFile(). */
        void setHistoryFile (const juce::File& file);
        juce::File getHistoryFile() const;

    private:
        void enqueue (std::function<void()> job);
        void workerLoop();
        /** Polls the port lists until an input that `isDevice` takes is listed with its output, not
            a boot loader's (its name in `port`); false when returnWaitMs pass first. */
        bool waitForPort (const std::function<bool (const MidiPorts::Port&)>& isDevice, juce::String& port);
        /** Sleeps on the worker; false when cancelled first. */
        bool sleep (int ms);
        Outcome flashNow (const juce::String& devicePort);
        juce::Result openBootLoaderNow (const juce::String& port, int productId, const BootLoaderWatch& watch);
        /** Waits up to `ms` for the one boot-loader port that appeared since `watch`. */
        juce::Result findNewBootLoaderNow (const BootLoaderWatch& watch, int ms, juce::String& port, bool& appeared);
        void resetAfterFailure();
        bool waitForReturn (const juce::String& devicePort, int productId, juce::String& port);

        struct HandlerOwner;

        const Callbacks callbacks;
        const Timing timing;
        std::unique_ptr<HandlerOwner> handlerOwner;
        std::unique_ptr<BootLoaderHandler> bootLoader;
        Network::Cancel networkCancel;

        mutable std::mutex mutex; // the queue, the flags and the history file
        std::condition_variable changed;
        std::deque<std::function<void()>> jobs;
        bool running = false, stopping = false, cancelled = false;
        juce::File historyFile;

        std::thread worker; // last: started once everything above exists

        JUCE_DECLARE_NON_COPYABLE (UpgradeSession)
    };
} // namespace zelko
