#include "Commands.h"

#include "ports/MidiPorts.h"
#include "upgrade/BootLoaderMessages.h"
#include "upgrade/Platform.h"
#include "upgrade/Product.h"
#include "upgrade/UpgradeSession.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
    using Handler = zelko::BootLoaderHandler;
    using Session = zelko::UpgradeSession;

    constexpr int bootLoaderWaitMs = 10000;

    /** Shows the exchange: one line redrawn in place on a terminal, plain lines otherwise. */
    class ProgressPrinter : public Handler::Owner
    {
    public:
        explicit ProgressPrinter (bool terminal) : isTerminal (terminal) {}

        const Handler* handler = nullptr;

        void setStatusText (const juce::String& text) override
        {
            phase = text;
            if (isWriting())
                installStartMs = juce::Time::getMillisecondCounterHiRes();
            lastTenth = -1;
            show (true);
        }

        void setProgress (double) override {}

        void setBytesSent (std::uint64_t sentSoFar, std::uint64_t) override
        {
            sent = sentSoFar;
            if (phase.isNotEmpty())
                show (false);
        }

        /** Ends the line being redrawn. */
        void finish()
        {
            if (isTerminal && drawn)
                std::cout << std::endl;
            drawn = false;
        }

    private:
        bool isWriting() const { return handler != nullptr && handler->getPhase() == Handler::Phase::writing; }

        void show (bool phaseChanged)
        {
            const auto size = handler != nullptr ? handler->getProgramSize() : 0;
            const auto written = isWriting() ? sent : handler != nullptr ? handler->getBytesWritten() : 0;
            const int percent = size > 0 ? (int) (100 * written / size) : 0;
            const double now = juce::Time::getMillisecondCounterHiRes();

            if (isTerminal)
            {
                if (! phaseChanged && written < size && now - lastDrawMs < 100)
                    return;
                lastDrawMs = now;
                const auto line = describe (percent, written, size, now);
                std::cout << "\r" << line.paddedRight (' ', juce::jmax (lastWidth, line.length())) << std::flush;
                lastWidth = line.length();
                drawn = true;
            }
            else
            {
                // A line at each phase and at each tenth of the image.
                const int tenth = percent / 10;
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
                const double rate = seconds > 0 ? (double) written / seconds : 0;
                line << "  " << juce::String (rate / 1024.0, 1) << " KiB/s";
                if (rate > 0)
                {
                    const int left = juce::roundToInt ((double) (size - written) / rate);
                    line << "  " << left / 60 << ":" << juce::String (left % 60).paddedLeft ('0', 2) << " left";
                }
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
    // The table has checked them: IMAGE and --port given, --pid a number.
    const auto portName = values.text ("--port");
    const auto pidText = values.text ("--pid");
    const bool force = values.has ("--force");
    const auto imagePath = values.positional;

    const int recognised = zelko::Product::fromDeviceName (portName);
    const int pid = values.integer ("--pid", recognised);

    // Paced as the wizard paces: everywhere but on macOS before 10.15.
    zelko::_mac_major = zelko::macMajorOfThisSystem();

    ProgressPrinter printer (zelko::Platform::stdoutIsTerminal());
    Session::Callbacks callbacks;
    callbacks.status = [&printer] (const juce::String& text, Handler::Phase) { printer.setStatusText (text); };
    callbacks.bytesSent = [&printer] (std::uint64_t sent, std::uint64_t total) { printer.setBytesSent (sent, total); };
    Session session (callbacks);
    auto& handler = session.handler (pid);
    printer.handler = &handler;

    // Nothing goes to the device unless the image can be written.
    const auto imageFile = values.folder().getChildFile (imagePath);
    handler.openProgram (imageFile);
    if (! Handler::isValidProgramSize (handler.getProgramSize()))
        return fail ("Firmware Error!");

    if (pidText.isEmpty() && ! zelko::Product::validPID (pid))
        return fail (portName.containsWholeWordIgnoreCase (zelko::bootLoaderPortName)
                         ? "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again."
                         : "This device is not able to be upgraded by this software.");

    // The wizard's safeguards; --force is for the one who knows better.
    if (! force)
    {
        if (pidText.isNotEmpty() && recognised != zelko::Product::Unknown && recognised != pid)
            return fail ("--pid " + juce::String (pid) + " is not the product on \"" + portName + "\" ("
                         + juce::String (recognised) + ", " + zelko::Product::getName (recognised) + "); --force writes anyway");

        const auto name = imageFile.getFileNameWithoutExtension().toLowerCase().trim();
        if (! zelko::Product::isFirmwareName (name, pid))
            return fail ("Not the matching firmware! (" + imageFile.getFileName() + " is not an image for "
                         + zelko::Product::getName (zelko::Product::validPID (pid) ? pid : (int) zelko::Product::Unknown) + "; --force writes anyway)");
    }

    if (! MidiPorts::service().getOutputNames().contains (portName))
        return fail (portName + ": device does not exist");

    bool requested = false;
    session.requestUpgradeMode (portName, pid, [&requested] (bool sent) { requested = sent; });
    session.waitUntilIdle();
    if (! requested)
        return fail (portName + ": could not open device");
    printLine ("Waiting for the device to restart into its boot loader...");

    juce::String bootPort;
    session.findBootLoaderPort (session.getTiming().bootLoaderWaitMs, [&bootPort] (juce::String found) { bootPort = found; });
    session.waitUntilIdle();
    if (bootPort.isEmpty())
        return fail ("No \"" + juce::String (zelko::bootLoaderPortName) + "\" ports appeared within 10 seconds");

    // From here on a failure leaves a device in its boot loader: reset it, as the wizard's close does.
    auto failAndReset = [&handler, &printer] (const juce::String& text)
    {
        handler.stop();
        printer.finish();
        const int count = zelko::resetAllBootLoaders();
        printLine ("Sent the reset packet to " + juce::String (count) + " boot-loader port" + (count == 1 ? "" : "s"));
        return fail (text);
    };

    handler.start (bootPort);
    if (! handler.hasInput() || ! handler.hasOutput())
        return failAndReset ("Could not open the selected MIDI input device: " + bootPort);

    Session::Outcome outcome;
    session.flash (portName, [&outcome] (Session::Outcome o) { outcome = std::move (o); });
    session.waitUntilIdle();
    printer.finish();

    if (! outcome.historyWritten)
        std::cerr << "lumo: " << outcome.historyError.toStdString() << " (the upgrade goes on)" << std::endl;

    if (outcome.result.failed())
        return failAndReset (outcome.result.getErrorMessage());
    printLine ("Your firmware has been upgraded!");

    const auto back = outcome.describeReturn (pid);
    if (! outcome.cameBack)
        return fail (back);
    printLine (back);
    return Exit::ok;
}
