#include "GadgetHost.h"

#include "devices/BootLoaderDevice.h"

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace Hosts
{
    namespace
    {
        const juce::File configfs ("/sys/kernel/config/usb_gadget");
        const juce::File udcs ("/sys/class/udc");

        bool put (const juce::File& file, const juce::String& text)
        {
            // sysfs and configfs want one write(2) of the whole value.
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            const auto* bytes = text.toRawUTF8();
            const auto size = (ssize_t) text.getNumBytesAsUTF8();
            const bool ok = ::write (fd, bytes, (size_t) size) == size;
            ::close (fd);
            return ok;
        }

        juce::String get (const juce::File& file)
        {
            return file.loadFileAsString().trim();
        }

        /** Waits up to `ms` for `ready` to give something. */
        template <typename F>
        auto waitFor (int ms, F ready) -> decltype (ready())
        {
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
            for (;;)
            {
                auto value = ready();
                if (value || juce::Time::getMillisecondCounter() > until)
                    return value;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

        juce::StringArray soundCards()
        {
            juce::StringArray cards;
            for (const auto& f : juce::File ("/proc/asound").findChildFiles (juce::File::findDirectories, false, "card*"))
                cards.add (f.getFileName().substring (4));
            return cards;
        }

        /** The card of the sound card with identifier `id`, or -1. */
        int cardOfId (const juce::String& id)
        {
            const juce::File link ("/proc/asound/" + id);
            if (! link.isSymbolicLink())
                return -1;
            return link.getLinkedTarget().getFileName().substring (4).getIntValue();
        }

        juce::String freeUdc()
        {
            juce::StringArray used;
            for (const auto& g : configfs.findChildFiles (juce::File::findDirectories, false))
                used.add (get (g.getChildFile ("UDC")));
            auto all = udcs.findChildFiles (juce::File::findDirectories | juce::File::findFiles, false, "dummy_udc.*");
            std::sort (all.begin(), all.end(), [] (const juce::File& a, const juce::File& b)
                       { return a.getFileExtension().substring (1).getIntValue() < b.getFileExtension().substring (1).getIntValue(); });
            for (const auto& u : all)
                if (! used.contains (u.getFileName()))
                    return u.getFileName();
            return {};
        }
    } // namespace

    struct GadgetHost::Gadget
    {
        juce::String product, cardId, udc, error;
        juce::File dir;
        int gadgetCard = -1, hostCard = -1;
        int fd = -1;
        double heldUntilMs = 0; // not read again before: the device is still draining the last read
        Receiver fromProgram;
        MidiStream stream;

        juce::File function() const { return dir.getChildFile ("functions/midi.usb0"); }
        juce::File link() const { return dir.getChildFile ("configs/c.1/midi.usb0"); }

        void unplug()
        {
            if (fd >= 0)
                ::close (std::exchange (fd, -1));
            if (! dir.isDirectory())
                return;
            put (dir.getChildFile ("UDC"), "\n");
            ::unlink (link().getFullPathName().toRawUTF8());
            for (const auto* sub : { "configs/c.1/strings/0x409", "configs/c.1", "functions/midi.usb0", "strings/0x409", "" })
                ::rmdir (dir.getChildFile (sub).getFullPathName().toRawUTF8());
        }
    };

    struct GadgetHost::Impl
    {
        std::recursive_mutex mutex; // gadgets; held while a device receives
        std::map<int, std::unique_ptr<Gadget>> gadgets;
        int nextId = 1;
    };

    std::unique_ptr<GadgetHost> GadgetHost::open (juce::String& whyNot)
    {
        if (! configfs.isDirectory())
            whyNot = "There is no USB gadget configfs here (" + configfs.getFullPathName()
                     + "): load libcomposite and mount configfs on /sys/kernel/config.";
        else if (udcs.findChildFiles (juce::File::findDirectories | juce::File::findFiles, false, "dummy_udc.*").isEmpty())
            whyNot = "There is no dummy_udc here: load dummy_hcd (num=N for N units).";
        else
            return std::unique_ptr<GadgetHost> (new GadgetHost());
        return nullptr;
    }

    GadgetHost::GadgetHost() : impl (std::make_unique<Impl>()) {}

    GadgetHost::~GadgetHost()
    {
        stop();
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        for (auto& [id, g] : impl->gadgets)
            g->unplug();
    }

    int GadgetHost::attach (const juce::String& name, Receiver fromProgram, bool, bool)
    {
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        const int id = impl->nextId++;
        auto g = std::make_unique<Gadget>();
        g->product = name;
        g->fromProgram = std::move (fromProgram);
        const auto tag = juce::String (getpid()) + "_" + juce::String (id);
        g->dir = configfs.getChildFile ("lumo_" + tag);
        // ALSA keeps only the letters and digits of a card's id.
        g->cardId = ("L" + juce::String (getpid()) + "n" + juce::String (id)).substring (0, 15);

        auto fail = [&] (const juce::String& why)
        {
            g->error = why;
            g->unplug();
            impl->gadgets[id] = std::move (g);
            return id;
        };

        // The boot loader is another USB device than the unit's normal self, as a real one is.
        const bool bootLoader = name.containsIgnoreCase ("firmware upgrade");
        const auto strings = g->dir.getChildFile ("strings/0x409");
        const auto config = g->dir.getChildFile ("configs/c.1");
        // One level at a time: configfs makes a configuration's strings/ itself, and a recursive
        // make that then asks for it again fails with EEXIST.
        if (! g->dir.createDirectory() || ! strings.createDirectory() || ! config.createDirectory()
            || ! config.getChildFile ("strings/0x409").createDirectory()
            || ! g->function().createDirectory())
            return fail ("cannot make the gadget in " + configfs.getFullPathName());
        put (g->dir.getChildFile ("idVendor"), "0x1209");
        put (g->dir.getChildFile ("idProduct"), bootLoader ? "0x0002" : "0x0001");
        put (g->dir.getChildFile ("bcdDevice"), "0x0100");
        put (strings.getChildFile ("manufacturer"), "Zelko");
        put (strings.getChildFile ("product"), name);
        put (strings.getChildFile ("serialnumber"), tag);
        put (config.getChildFile ("strings/0x409/configuration"), "MIDI");
        put (g->function().getChildFile ("in_ports"), "1");
        put (g->function().getChildFile ("out_ports"), "1");
        put (g->function().getChildFile ("id"), g->cardId);
        if (::symlink (g->function().getFullPathName().toRawUTF8(), g->link().getFullPathName().toRawUTF8()) != 0)
            return fail ("cannot link the MIDI function into the gadget's configuration");

        auto known = soundCards();
        g->udc = freeUdc();
        if (g->udc.isEmpty() || ! put (g->dir.getChildFile ("UDC"), g->udc))
            return fail ("no free dummy_udc to plug into (dummy_hcd num=N gives N)");

        g->gadgetCard = waitFor (5000, [&] { return cardOfId (g->cardId) + 1; }) - 1;
        if (g->gadgetCard < 0)
            return fail ("the gadget's sound card did not appear");
        known.add (juce::String (g->gadgetCard));

        // Open the device's side at once: what arrives before is dropped.
        const auto raw = "/dev/snd/midiC" + juce::String (g->gadgetCard) + "D0";
        g->fd = waitFor (5000, [&] { return ::open (raw.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC) + 1; }) - 1;
        if (g->fd < 0)
            return fail ("cannot open " + raw);

        // Programs list only the PC's side: the gadget card's own sequencer port goes.
        const auto own = "seq-midi-" + juce::String (g->gadgetCard) + "-0";
        const juce::File ownDevice ("/sys/bus/snd_seq/devices/" + own);
        if (waitFor (5000, [&] { return ownDevice.getChildFile ("driver").exists(); }))
            put (ownDevice.getChildFile ("driver/unbind"), own);

        // Enumerated once the PC's side has its sequencer port.
        g->hostCard = waitFor (10000, [&]
        {
            for (const auto& card : soundCards())
                if (! known.contains (card)
                    && juce::File ("/sys/bus/snd_seq/devices/seq-midi-" + card + "-0/driver").exists())
                    return card.getIntValue() + 1;
            return 0;
        }) - 1;
        if (g->hostCard < 0)
            g->error = "the system made no port of the device";

        impl->gadgets[id] = std::move (g);
        wake();
        return id;
    }

    void GadgetHost::detach (int endpointId)
    {
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        const auto it = impl->gadgets.find (endpointId);
        if (it == impl->gadgets.end())
            return;
        it->second->unplug();
        // Kept until the host goes: its receiver may be running.
        wake();
    }

    juce::String GadgetHost::describe (int endpointId)
    {
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        const auto it = impl->gadgets.find (endpointId);
        if (it == impl->gadgets.end())
            return {};
        const auto& g = *it->second;
        if (g.error.isNotEmpty())
            return "USB device \"" + g.product + "\" failed: " + g.error;
        return "USB device \"" + g.product + "\" on " + g.udc + ", gadget card " + juce::String (g.gadgetCard)
               + ", the system's card " + juce::String (g.hostCard);
    }

    std::vector<pollfd> GadgetHost::descriptors()
    {
        std::vector<pollfd> fds;
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        const auto now = juce::Time::getMillisecondCounterHiRes();
        for (auto& [id, g] : impl->gadgets)
        {
            if (g->fd < 0)
                continue;
            if (g->heldUntilMs <= now)
                fds.push_back ({ g->fd, POLLIN, 0 });
        }
        return fds;
    }

    void GadgetHost::readable (const std::vector<pollfd>& ready)
    {
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        for (const auto& p : ready)
        {
            if (p.revents == 0)
                continue;
            for (auto& [id, g] : impl->gadgets)
            {
                if (g->fd != p.fd)
                    continue;
                // A USB device takes a packet only when it has room (the host retries a refused
                // one): what the system's driver bunched is read no faster than the boot loader
                // drains it, its input buffer at a time, counted from when the device has taken
                // the last read (a guest's processor stalled between a read and its delivery
                // would otherwise hand it two at once). Read whole, a burst after a stall of the
                // guest overflows it, which no unit on a real bus sees.
                std::uint8_t bytes[3 * BootLoaderDevice::inputBufferMessages];
                const auto n = ::read (g->fd, bytes, sizeof bytes);
                if (n <= 0)
                    break;
                g->stream.feed (bytes, (size_t) n, [&g = *g] (const juce::MidiMessage& m)
                {
                    if (g.fd >= 0 && g.fromProgram) // not once it is unplugged
                        g.fromProgram (m);
                });
                const double holdMs = (double) n / 3.0 / BootLoaderDevice::messagesPerMs;
                g->heldUntilMs = juce::Time::getMillisecondCounterHiRes() + holdMs;
                post ((int) std::ceil (holdMs), [] {}); // the hold's end: the descriptors are asked for again
                break;
            }
        }
    }

    void GadgetHost::deliver (int endpointId, const juce::MidiMessage& message)
    {
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        const auto it = impl->gadgets.find (endpointId);
        if (it == impl->gadgets.end() || it->second->fd < 0)
            return;
        const auto* data = message.getRawData();
        auto left = (size_t) message.getRawDataSize();
        for (int tries = 0; left > 0 && tries < 100; ++tries)
        {
            const auto n = ::write (it->second->fd, data, left);
            if (n > 0)
            {
                data += n;
                left -= (size_t) n;
            }
            else if (n < 0 && errno != EAGAIN)
            {
                return;
            }
            else
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }
    }
} // namespace Hosts
