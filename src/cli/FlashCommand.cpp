/*
 * Upgrades a device's firmware from the command line, driving an upgrade session and printing its
 * progress. The product is settled first, from --pid, the port's name or the upgrade history; then
 * the image and the port are checked, and only after that is the device addressed. Next the unit
 * enters its boot loader, or is opened there if stuck, and the image is flashed. Session callbacks
 * feed the printer and fill local results, which are read after waiting until the session is idle.
 */
#include "Commands.h"

#include "ports/MidiPorts.h"
#include "upgrade/BootLoaderMessages.h"
#include "upgrade/Platform.h"
#include "upgrade/Product.h"
#include "upgrade/UpgradeFlow.h"
#include "upgrade/UpgradeHistory.h"
#include "upgrade/UpgradeSession.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <optional>

namespace
{
    using Handler = zelko::BootLoaderHandler;
    using Session = zelko::UpgradeSession;
    namespace Flow = zelko::UpgradeFlow;

    /** Shows the exchange: one line redrawn in place on a terminal, plain lines otherwise. */
    class ProgressPrinter : public Handler::Owner
    {
    public:
        explicit ProgressPrinter (bool terminal) : isTerminal (terminal) {}

        // Not owned. While it is null, show() counts zero bytes of a zero-sized image.
        const Handler* handler = nullptr;

        void setStatusText (const juce::String& text) override
        {
            phase = text;
            // Starts the clock for the rate and the time left, so time spent in earlier phases
            // does not lower the rate. Another status text during writing starts it again.
            if (isWriting())
                installStartMs = juce::Time::getMillisecondCounterHiRes();
            lastTenth = -1;
            show (true);
        }

        void setProgress (double) override {}

        void setBytesSent (std::uint64_t sentSoFar, std::uint64_t) override
        {
            sent = sentSoFar;
            // Before the first status text there is no phase to name, so the count is kept but
            // nothing is drawn.
            if (phase.isNotEmpty())
                show (false);
        }

        /** Ends the line being redrawn. */
        void finish()
        {
            if (isTerminal && drawn)
                std::cout << std::endl;
            // Makes a second call harmless: the reset callback and the end of firmwareFlash may
            // both finish the same line.
            drawn = false;
        }

    private:
        bool isWriting() const { return handler != nullptr && handler->getPhase() == Handler::Phase::writing; }

        void show (bool phaseChanged)
        {
            const auto size = handler != nullptr ? handler->getProgramSize() : 0;
            // During writing the figure is the last count from the callback; in other phases the
            // handler's own count is used.
            const auto written = isWriting() ? sent : handler != nullptr ? handler->getBytesWritten() : 0;
            // A size of zero gives 0% rather than a division by zero. The division drops the
            // fraction: 1500 of 4000 bytes shows as 37%.
            const int percent = size > 0 ? (int) (100 * written / size) : 0;
            const double now = juce::Time::getMillisecondCounterHiRes();

            if (isTerminal)
            {
                // Limits redraws to one per 100 ms. A new phase and the last byte pass regardless,
                // so the line does not stop short of the full count.
                if (! phaseChanged && written < size && now - lastDrawMs < 100)
                    return;
                lastDrawMs = now;
                const auto line = describe (percent, written, size, now);
                // The carriage return moves to the line's start without erasing it, so a shorter
                // text is padded over the old one: 48 characters after 60 get 12 spaces.
                std::cout << "\r" << line.paddedRight (' ', juce::jmax (lastWidth, line.length())) << std::flush;
                lastWidth = line.length();
                drawn = true;
            }
            else
            {
                // A line at each phase and at each tenth of the image.
                const int tenth = percent / 10;
                // At 37% the tenth is 3, so within the same phase the next line comes when 40% is
                // reached.
                if (! phaseChanged && tenth == lastTenth)
                    return;
                lastTenth = tenth;
                std::cout << describe (percent, written, size, now) << std::endl;
            }
        }

        juce::String describe (int percent, std::uint64_t written, std::uint64_t size, double now) const
        {
            auto line = (phase.length() < 14 ? phase.paddedRight (' ', 14) : phase + " ") + juce::String (percent).paddedLeft (' ', 3) + "%  "
                        + juce::String ((juce::int64) written) + "/" + juce::String ((juce::int64) size) + " bytes";

            if (isWriting() && written > 0)
            {
                const double seconds = (now - installStartMs) / 1000.0;
                // Bytes over seconds since writing began, or 0 if no time has passed: 51200 bytes
                // in 10 seconds print as 5.0 KiB/s.
                const double rate = seconds > 0 ? (double) written / seconds : 0;
                line << "  " << juce::String (rate / 1024.0, 1) << " KiB/s";
                if (const auto left = zelko::UpgradeFlow::timeLeft (written, size, seconds); left.isNotEmpty())
                    line << "  " << left;
            }
            return line;
        }

        const bool isTerminal;
        juce::String phase;
        std::uint64_t sent = 0;
        double installStartMs = 0, lastDrawMs = 0;
        int lastTenth = -1, lastWidth = 0;
        bool drawn = false;
    };

} // namespace

int Cli::firmwareFlash (const Values& values)
{
    return firmwareFlash (values, Session::Timing {});
}

int Cli::firmwareFlash (const Values& values, const Session::Timing& timing)
{
    // The table has checked them: IMAGE and --port given, --pid a number.
    const auto portName = values.text ("--port");
    const auto pidText = values.text ("--pid");
    const bool force = values.has ("--force");
    const auto imagePath = values.positional;

    // The wizard's judgement of the port: a product's, a stuck unit's, or neither.
    const auto device = Flow::judgeDevicePort (portName);
    const int recognised = device.productId;
    // A given --pid wins over the product recognised from the port's name; further down, the two
    // are compared unless --force is given.
    int pid = values.integer ("--pid", recognised);

    // A unit stuck in its boot loader is upgraded where it is: its product is the one named, or
    // the one whose upgrade did not finish.
    const bool stuck = device.kind == Flow::DevicePort::Kind::stuckUnit;
    if (stuck)
    {
        const auto product = Flow::stuckUnitProduct (pidText.isEmpty() ? std::nullopt : std::optional<int> (pid),
                                                     zelko::UpgradeHistory::defaultFile());
        if (! product)
        {
            // Puts earlier standard output ahead of the error text when both streams end up in the
            // same place.
            std::cout.flush();
            std::cerr << Flow::Text::alreadyInUpgradeMode << "\n"
                      << "lumo: the upgrade history knows no unit left in its boot loader: name the product with --pid" << std::endl;
            return Exit::usage;
        }
        pid = *product;
    }

    // Declared before the session and so destroyed after it: the callbacks hold references to the
    // printer.
    ProgressPrinter printer (zelko::Platform::stdoutIsTerminal());
    Session::Callbacks callbacks;
    callbacks.status = [&printer] (const juce::String& text, Handler::Phase) { printer.setStatusText (text); };
    callbacks.bytesSent = [&printer] (std::uint64_t sent, std::uint64_t total) { printer.setBytesSent (sent, total); };
    // From the request on a failure may leave a device in its boot loader: the session resets it.
    callbacks.resetAfterFailure = [&printer] (int count)
    {
        // Ends the progress line first, or the message would be appended to it on a terminal.
        printer.finish();
        printLine ("Sent the reset packet to " + juce::String (count) + " boot-loader port" + (count == 1 ? "" : "s"));
    };
    Session session (callbacks, timing);
    auto& handler = session.handler (pid);
    printer.handler = &handler;

    // Nothing goes to the device unless the image can be written.
    const auto imageFile = values.folder().getChildFile (imagePath);
    handler.openProgram (imageFile);
    if (! Handler::isValidProgramSize (handler.getProgramSize()))
        return fail (Flow::Text::firmwareError);

    // Applies with --force too, since it stands outside the block below. Naming a product with
    // --pid is what lets a port judged not upgradeable go on.
    if (pidText.isEmpty() && device.kind == Flow::DevicePort::Kind::notUpgradeable)
        return fail (device.whyNot);

    // The wizard's safeguards; --force is for the one who knows better.
    if (! force)
    {
        // A contradiction needs two known products: if the port's name gave none, the given --pid
        // stands unchallenged.
        if (pidText.isNotEmpty() && recognised != zelko::Product::Unknown && recognised != pid)
            return fail (Flow::Text::pidIsNotTheProduct (pid, portName, recognised));

        if (! Flow::isFirmwareFileFor (imageFile, pid))
            return fail (Flow::Text::notAnImageFor (imageFile, pid));
    }

    if (! MidiPorts::service().getOutputNames().contains (portName))
        return fail (Flow::Text::deviceDoesNotExist (portName));

    if (stuck)
    {
        printLine (Flow::Text::alreadyInUpgradeMode);
        printLine (pidText.isEmpty() ? "The last upgrade of a " + zelko::Product::getName (pid) + " did not finish: upgrading it now."
                                     : "Upgrading it now as " + zelko::Product::getName (pid) + " (--pid " + juce::String (pid) + ").");
    }

    juce::Result entered = juce::Result::ok();
    if (stuck)
    {
        session.openStuckUnit (portName, pid, [&entered] (juce::Result result) { entered = result; });
    }
    else
    {
        Session::Entering entering;
        entering.restarted = [] { printLine ("Waiting for the device to restart into its boot loader..."); };
        entering.done = [&entered] (juce::Result result, juce::String) { entered = result; };
        session.enterBootLoader (portName, pid, std::move (entering));
    }
    // The callbacks above write into local variables, so the result means something only once the
    // session is idle.
    session.waitUntilIdle();
    if (entered.failed())
        return fail (entered.getErrorMessage());

    Session::Outcome outcome;
    session.flash (portName, [&outcome] (Session::Outcome o) { outcome = std::move (o); });
    session.waitUntilIdle();
    // Leaves the redrawn line before the messages below are printed.
    printer.finish();

    // Only a warning: a history that could not be written does not change the exit status.
    if (! outcome.historyWritten)
        std::cerr << "lumo: " << outcome.historyError.toStdString() << " (the upgrade goes on)" << std::endl;

    if (outcome.result.failed())
        return fail (outcome.result.getErrorMessage());
    printLine (Flow::Text::upgraded);

    const auto back = outcome.describeReturn (pid);
    // A device that did not come back makes the exit status a failure, even though the success
    // message has already been printed.
    if (! outcome.cameBack)
        return fail (back);
    printLine (back);
    return Exit::ok;
}
