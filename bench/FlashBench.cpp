// Runs the whole wizard in process (the real code path, with its real pauses, paced as this system
// paces): the catalogue from a loopback server that answers the probe and then stalls 10 s before
// serving it, and the largest image against the emulated boot loader at a device's speed. Prints:
//   flash-seconds         the exchange, connect to reset answer
//   device-seconds        the time the boot loader took to answer, summed
//   pacing-floor-seconds  the least the pacing and the exchange's gaps allow
//   flash-host-ratio      (flash - device) / floor: what the host adds to the floor
//   min-pair-gap-ms       the shortest gap after a paced message
//   gui-longest-stall-ms  the longest the message thread kept a message waiting over the whole
//                         run
//   gui-longest-busy-ms   the most processor time of the message thread's own that stood between
//                         a message's posting and its run: a wait for a processor does not count,
//                         though on a virtual machine interrupt handling in the thread's context does

#include "devices/VirtualDevices.h"
#include "dialogs/Prompts.h"
#include "upgrade/BootLoaderMessages.h"
#include "support/LoopbackHttpServer.h"
#include "upgrade/BootLoaderHandler.h"
#include "upgrade/FirmwareServer.h"
#include "zelko/DeviceSelectComponent.h"
#include "zelko/FirmwareSelectComponent.h"
#include "zelko/FirmwareUpgradeComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <pthread.h>

namespace
{
    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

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

    /** The longest the message thread kept a message waiting: a probe thread posts one every
        millisecond and times how long it waits to be run. (A timer's gaps cannot show less than its
        period.) */
    struct StallMeter : juce::Thread
    {
        StallMeter() : juce::Thread ("stall meter") {}
        ~StallMeter() override { stopThread (2000); }

        std::atomic<double> longest { 0 }, longestEndedAt { 0 }, longestBusy { 0 }, longestBusyEndedAt { 0 };
        double start = 0;
        clockid_t messageThreadClock {};
        bool busyKnown = false;

        /** Called on the message thread. */
        void begin()
        {
            start = nowMs();
            busyKnown = pthread_getcpuclockid (pthread_self(), &messageThreadClock) == 0;
            startThread();
        }

        static double cpuMs (clockid_t clock)
        {
            timespec t {};
            clock_gettime (clock, &t);
            return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
        }

        void run() override
        {
            while (! threadShouldExit())
            {
                auto ran = std::make_shared<juce::WaitableEvent>();
                const double posted = nowMs();
                const double messageCpuAtPost = busyKnown ? cpuMs (messageThreadClock) : 0.0;
                juce::MessageManager::callAsync ([this, ran, posted, messageCpuAtPost]
                {
                    const double now = nowMs();
                    if (now - posted > longest)
                    {
                        longest = now - posted;
                        longestEndedAt = now - start;
                    }
                    const double busy = busyKnown ? cpuMs (CLOCK_THREAD_CPUTIME_ID) - messageCpuAtPost : 0.0;
                    if (busy > longestBusy)
                    {
                        longestBusy = busy;
                        longestBusyEndedAt = now - start;
                    }
                    ran->signal();
                });
                while (! ran->wait (50))
                    if (threadShouldExit())
                        return;
                wait (1);
            }
        }
    };

    bool runUntil (const std::function<bool()>& done, double ms)
    {
        for (const double until = nowMs() + ms; ! done() && nowMs() < until;)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        return done();
    }
} // namespace

int main()
{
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
        StallMeter stalls;
        zelko::WizardTiming timing;
        timing.historyFile = temp.getFile().getSiblingFile ("lumo-bench-upgrades.log");
        zelko::FirmwareUpgradeComponent wizard (81, true, timing);
        auto press = [&wizard] (int step)
        {
            wizard.buttonClicked (&wizard.getButton (step));
            return runUntil ([&wizard] { return ! wizard.isBusy(); }, 120000);
        };

        stalls.begin();
        prompts.port = "K-Dorn";
        bool ready = press (0) && press (1);
        ready = ready && VirtualDevices::bootLoader()->waitUntilAttached (true, 10000);
        prompts.port = zelko::bootLoaderPortName;
        ready = ready && press (2) && press (3) && wizard.getStepIndex() == 3;
        if (! ready)
        {
            std::fprintf (stderr, "the wizard did not reach its upgrade step\n");
        }
        else
        {
            const bool ended = press (4);
            stalls.stopThread (2000);

            const auto* handler = wizard.getMidiHandler();
            const auto flash = VirtualDevices::bootLoader()->getFlash();
            const bool same = flash.size() >= image.getSize()
                              && std::equal (flash.begin(), flash.begin() + (std::ptrdiff_t) image.getSize(), (const std::uint8_t*) image.getData());
            const bool upgraded = ended && prompts.boxes.contains ("Firmware Upgrade Success|Your firmware has been upgraded!");

            const double flashS = handler->getLastExchangeMs() / 1000.0;
            const double deviceS = VirtualDevices::bootLoader()->getStats().answerMs / 1000.0;
            const double floorS = ((double) handler->getPauseCount() * 1.0 + 4 * 18) / 1000.0;

            std::printf ("image-bytes: %d\n", (int) image.getSize());
            std::printf ("upgrade: %s\n", upgraded && same ? "ok, flash equals the image" : "FAILED");
            std::printf ("flash-seconds: %.3f\n", flashS);
            std::printf ("device-seconds: %.3f\n", deviceS);
            std::printf ("pacing-floor-seconds: %.3f\n", floorS);
            std::printf ("flash-host-ratio: %.4f\n", (flashS - deviceS) / floorS);
            std::printf ("min-pair-gap-ms: %.3f\n", handler->getMinPauseGapMs());
            std::printf ("gui-longest-stall-ms: %.1f\n", stalls.longest.load());
            std::printf ("gui-longest-stall-ended-at-s: %.3f\n", stalls.longestEndedAt.load() / 1000.0);
            if (stalls.busyKnown)
            {
                std::printf ("gui-longest-busy-ms: %.1f\n", stalls.longestBusy.load());
                std::printf ("gui-longest-busy-ended-at-s: %.3f\n", stalls.longestBusyEndedAt.load() / 1000.0);
            }
            std::printf ("catalogue-requests: %d\n", server.countRequests ("firmware.xml"));
            status = upgraded && same ? 0 : 1;
        }
    }

    Prompts::install (previous);
    temp.getFile().getSiblingFile ("lumo-bench-upgrades.log").deleteFile();
    VirtualDevices::uninstall();
    return status;
}
