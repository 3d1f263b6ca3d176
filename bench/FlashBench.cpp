// Runs the whole wizard in process (the real code path, with its real pauses, paced as this system
// paces): the catalogue from a loopback server that answers the probe and then stalls 10 s before
// serving it, and the largest image against the emulated boot loader at a device's speed. Prints:
//   flash-seconds            the exchange, connect to reset answer
//   device-seconds           the time the boot loader took to answer, summed
//   pacing-floor-seconds     the least the pacing and the exchange's gaps allow
//   flash-host-ratio         (flash - device) / floor: what the host adds to the floor
//   min-pair-gap-ms          the shortest gap after a paced message
//   gui-longest-stall-ms     the longest the message thread kept a message waiting over the whole
//                            run
//   gui-longest-busy-ms      the most processor time of the message thread's own that stood
//                            between a message's posting and its run: a wait for a processor does
//                            not count, a virtual processor paused under the thread does
//   gui-stalls-sampled       the messages the probe found still waiting 4 ms after posting them
//                            (a probe woken late itself finds fewer), each with the message
//                            thread's stack taken then:
//   gui-stalls-in-its-wait   those that found the thread in poll(): it had been woken for the
//                            message and the machine had not yet run it
//   gui-longest-stall-at-work-ms  the longest of the others, where the program kept the thread
//                            from its loop, with the stack taken
//   machine-longest-wake-ms  the same probe against a thread that does nothing but wait in poll():
//                            what the machine alone adds to a wake-up, beside the same load
// With --poll-idle (scripts/bench runs both), one lowest-priority spinning thread per processor
// keeps the processors from idling, as a desktop's wake from idle in microseconds; a virtual
// processor halted when idle can take tens of milliseconds to run again. The spinners yield to
// every other thread, so they hide none of the program's own stalls; they do slow the flash on a
// virtual machine, so that run prints only its stall figures.

#include "StallMeter.h"

#include "devices/VirtualDevices.h"
#include "dialogs/Prompts.h"
#include "upgrade/BootLoaderMessages.h"
#include "support/LoopbackHttpServer.h"
#include "support/ThreadStack.h"
#include "upgrade/BootLoaderHandler.h"
#include "upgrade/FirmwareServer.h"
#include "zelko/DeviceSelectComponent.h"
#include "zelko/FirmwareSelectComponent.h"
#include "zelko/FirmwareUpgradeComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <poll.h>
#include <string>
#include <vector>

namespace
{
    using Bench::nowMs;
    using Bench::StallMeter;
    using Bench::WakeProbe;

    /** Answers the wizard as a user would: the port asked for, the image file, OK to every box. */
    class BenchPrompts final : public Prompts
    {
    public:
        juce::String port;
        juce::File image;
        juce::StringArray boxes;

        void showMessageAsync (juce::MessageBoxIconType, const juce::String& title, const juce::String& text) override { boxes.add (title + "|" + text); }
        void showMessageModal (juce::MessageBoxIconType, const juce::String& title, const juce::String& text) override { boxes.add (title + "|" + text); }
        bool showOkCancel (juce::MessageBoxIconType, const juce::String&, const juce::String&) override { return true; }

        int runModal (juce::DialogWindow::LaunchOptions& options) override
        {
            const bool isVersion = dynamic_cast<zelko::FirmwareSelectComponent*> (options.content.get()) != nullptr;
            auto* chooser = dynamic_cast<zelko::DeviceSelectComponent*> (options.content.get());
            options.content.reset();
            if (isVersion)
                return 1;
            if (chooser == nullptr)
                return 0;
            chooser->deviceName = port;
            return 1;
        }

        int runDialogModal (juce::DialogWindow&) override { return 0; }
        void launchAsync (juce::DialogWindow::LaunchOptions& options) override { options.content.reset(); }
        std::optional<juce::File> chooseFileToOpen (const juce::String&, const juce::String&, const juce::File&) override { return image; }
        std::optional<juce::File> chooseFileToSave (const juce::String&, const juce::String&, const juce::File&) override { return {}; }
    };

    /** One spinning thread per processor at the idle policy, which runs only when nothing else
        wants the processor. */
    class IdlePollers
    {
    public:
        explicit IdlePollers (bool on)
        {
            for (unsigned i = 0; on && i < std::max (1u, std::thread::hardware_concurrency()); ++i)
                threads.emplace_back ([this]
                {
                    sched_param none {};
                    if (pthread_setschedparam (pthread_self(), SCHED_IDLE, &none) != 0)
                        return;
                    while (! stopping.load (std::memory_order_relaxed)) {}
                });
        }

        ~IdlePollers()
        {
            stopping = true;
            for (auto& t : threads)
                t.join();
        }

    private:
        std::atomic<bool> stopping { false };
        std::vector<std::thread> threads;
    };

    /** Runs the steps in order on the message loop as the program runs it, blocked in its wait for
        the next event between messages (a loop that polls and sleeps would add its own sleeps'
        overshoot to every stall it measures), each step once the one before it is done. */
    class Sequence final : private juce::Timer
    {
    public:
        struct Step
        {
            std::function<void()> start;
            std::function<bool()> done;
            double withinMs = 120000;
        };

        /** True if every step was done within its time. */
        bool run (std::vector<Step> toRun)
        {
            steps = std::move (toRun);
            startTimer (5);
            juce::MessageManager::getInstance()->runDispatchLoop();
            return next == steps.size();
        }

    private:
        std::vector<Step> steps;
        size_t next = 0;
        bool started = false;
        double until = 0;

        void timerCallback() override
        {
            if (started)
            {
                if (! steps[next].done())
                {
                    if (nowMs() >= until)
                    {
                        std::fprintf (stderr, "step %zu of %zu not done within %.0f ms\n", next + 1, steps.size(), steps[next].withinMs);
                        finish();
                    }
                    return;
                }
                ++next;
                started = false;
            }
            if (next == steps.size())
                return finish();
            started = true;
            until = nowMs() + steps[next].withinMs;
            if (steps[next].start)
                steps[next].start();
        }

        void finish()
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    };
} // namespace

int main (int argc, char** argv)
{
    const bool pollIdle = argc > 1 && juce::String (argv[1]) == "--poll-idle";
    if (argc > 1 && ! pollIdle)
    {
        std::fprintf (stderr, "usage: lumo_flash_bench [--poll-idle]\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    // The boot loader with a device's timing, as --virtual-devices has it.
    if (VirtualDevices::install().failed())
        return 1;

    juce::TemporaryFile temp ("k_dorn_bench.bin");
    juce::MemoryBlock image (zelko::maxProgramSize);
    juce::Random random (1234);
    for (size_t i = 0; i < image.getSize(); ++i)
        image[i] = (char) random.nextInt (256);
    temp.getFile().replaceWithData (image.getData(), image.getSize());

    // The catalogue's probe is answered at once, its fetch only after 10 s.
    LoopbackHttpServer server;
    if (! server.isRunning() || zelko::FirmwareServer::setBaseUrl (server.getBaseUrl()).failed())
        return 1;
    LoopbackHttpServer::Route catalogue = LoopbackHttpServer::Route::text (
        "<firmwares><fw pid=\"81\" name=\"K-Dorn\" version=\"2.1\" fw=\"k_dorn_bench.bin\"/></firmwares>");
    catalogue.delaysMs = { 0, 10000 };
    server.serve ("firmware.xml", catalogue);
    LoopbackHttpServer::Route served;
    served.bodyFile = temp.getFile();
    server.serve ("k_dorn_bench.bin", served);

    BenchPrompts prompts;
    prompts.image = temp.getFile();
    auto* previous = Prompts::install (&prompts);

    int status = 1;
    {
        const IdlePollers pollers (pollIdle);
        StallMeter stalls;
        WakeProbe machine;
        zelko::WizardTiming timing;
        timing.historyFile = temp.getFile().getSiblingFile ("lumo-bench-upgrades.log");
        zelko::FirmwareUpgradeComponent wizard (81, true, timing);
        auto press = [&wizard] (int step, double withinMs = 120000) -> Sequence::Step
        {
            return { [&wizard, step] { wizard.buttonClicked (&wizard.getButton (step)); }, [&wizard] { return ! wizard.isBusy(); }, withinMs };
        };
        auto setPort = [&prompts] (juce::String port) -> Sequence::Step
        {
            return { [&prompts, port] { prompts.port = port; }, [] { return true; } };
        };

        stalls.begin();
        // One dispatch loop for the whole run: JUCE's cannot be started again once stopped.
        const bool ended = Sequence().run ({
            setPort ("K-Dorn"), press (0), press (1),
            { {}, [] { return VirtualDevices::bootLoader()->isAttached(); }, 10000 },
            setPort (zelko::bootLoaderPortName), press (2), press (3),
            { {}, [&wizard] { return wizard.getStepIndex() == 3; }, 1000 },
            // The flash: 34 s on a machine at rest, several times that with a spinner on each of
            // 15 virtual processors that the host cannot back.
            press (4, 900000) });
        stalls.stopThread (2000);
        machine.stop();
        if (! ended)
        {
            std::fprintf (stderr, "the wizard did not reach its upgrade's end\n");
        }
        else
        {
            const auto* handler = wizard.getMidiHandler();
            const auto flash = VirtualDevices::bootLoader()->getFlash();
            const bool same = flash.size() >= image.getSize()
                              && std::equal (flash.begin(), flash.begin() + (std::ptrdiff_t) image.getSize(), (const std::uint8_t*) image.getData());
            const bool upgraded = prompts.boxes.contains ("Firmware Upgrade Success|Your firmware has been upgraded!");

            const double flashS = handler->getLastExchangeMs() / 1000.0;
            const double deviceS = VirtualDevices::bootLoader()->getStats().answerMs / 1000.0;
            const double floorS = ((double) handler->getPauseCount() * 1.0 + 4 * 18) / 1000.0;

            std::printf ("idle-processors: %s\n", pollIdle ? "polled by idle-policy spinners" : "left to halt");
            std::printf ("upgrade: %s\n", upgraded && same ? "ok, flash equals the image" : "FAILED");
            if (! pollIdle)
            {
                std::printf ("image-bytes: %d\n", (int) image.getSize());
                std::printf ("flash-seconds: %.3f\n", flashS);
                std::printf ("device-seconds: %.3f\n", deviceS);
                std::printf ("pacing-floor-seconds: %.3f\n", floorS);
                std::printf ("flash-host-ratio: %.4f\n", (flashS - deviceS) / floorS);
                std::printf ("min-pair-gap-ms: %.3f\n", handler->getMinPauseGapMs());
            }
            std::printf ("gui-longest-stall-ms: %.1f\n", stalls.longest.load());
            std::printf ("gui-longest-stall-ended-at-s: %.3f\n", stalls.longestEndedAt.load() / 1000.0);
            if (stalls.busyKnown)
            {
                std::printf ("gui-longest-busy-ms: %.1f\n", stalls.longestBusy.load());
                std::printf ("gui-longest-busy-ended-at-s: %.3f\n", stalls.longestBusyEndedAt.load() / 1000.0);
            }
            std::printf ("gui-stalls-sampled: %d (still waiting after %d ms)\n", stalls.sampledInWait + stalls.sampledInWork, StallMeter::sampleAfterMs);
            std::printf ("gui-stalls-in-its-wait: %d (in poll(), woken and not yet run)\n", stalls.sampledInWait);
            std::printf ("gui-longest-stall-at-work-ms: %.1f\n%s", stalls.longestInWork, stalls.longestInWorkStack.c_str());
            std::printf ("machine-longest-wake-ms: %.1f\n", machine.longest.load());
            if (! pollIdle)
                std::printf ("catalogue-requests: %d\n", server.countRequests ("firmware.xml"));
            status = upgraded && same ? 0 : 1;
        }
    }

    Prompts::install (previous);
    temp.getFile().getSiblingFile ("lumo-bench-upgrades.log").deleteFile();
    VirtualDevices::uninstall();
    return status;
}
