// Flashes the largest image to the emulated boot loader with pacing on and compares the wall time
// with the least the pacing allows: one pause per two counted messages plus the three gaps.

#include "devices/VirtualDevices.h"
#include "zelko/BootLoaderMessages.h"
#include "zelko/FirmwareUpgradeHandler.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
    using Handler = zelko::FirmwareUpgradeComponent::MidiInputHandler;

    struct QuietOwner : Handler::Owner
    {
        void setStatusText (const juce::String&) override {}
        void setProgress (double) override {}
    };
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (VirtualDevices::install().failed())
        return 1;
    VirtualDevices::bootLoader()->attachPorts();

    juce::TemporaryFile temp (".bin");
    juce::MemoryBlock image (zelko::maxProgramSize);
    juce::Random random (1234);
    for (size_t i = 0; i < image.getSize(); ++i)
        image[i] = (char) random.nextInt (256);
    temp.getFile().replaceWithData (image.getData(), image.getSize());

    Handler::Timing timing;
    timing.alwaysPace = true;
    QuietOwner owner;
    int status = 0;
    {
        Handler handler (&owner, 81, timing);
        handler.start (zelko::bootLoaderPortName);
        handler.openProgram (temp.getFile());

        const double start = juce::Time::getMillisecondCounterHiRes();
        const auto result = handler.sendProgram();
        const double wallMs = juce::Time::getMillisecondCounterHiRes() - start;

        const auto flash = VirtualDevices::bootLoader()->getFlash();
        const bool same = flash.size() >= image.getSize() && std::equal (flash.begin(), flash.begin() + (std::ptrdiff_t) image.getSize(), (const std::uint8_t*) image.getData());

        const double floorMs = (double) handler.getPauseCount() * timing.pauseMs + 3.0 * timing.gapMs;
        std::printf ("flash of %d bytes, pacing on: %s, flash %s\n", (int) image.getSize(),
                     result.wasOk() ? "ok" : result.getErrorMessage().toRawUTF8(), same ? "matches" : "DIFFERS");
        std::printf ("pauses:       %lld\n", (long long) handler.getPauseCount());
        std::printf ("wall time:    %.3f s\n", wallMs / 1000.0);
        std::printf ("pacing floor: %.3f s\n", floorMs / 1000.0);
        std::printf ("ratio:        %.4f (goal: at most 1.05)\n", wallMs / floorMs);
        status = result.wasOk() && same ? 0 : 1;
    }

    VirtualDevices::uninstall();
    return status;
}
