/*
 * Builds a set of emulated K-Dorns on one host, each paired with the boot loader it restarts into,
 * after parsing and checking the settings that describe them. A unit's devices talk to the host
 * through a UnitHost, which forwards their calls and, when a log was given, records them under the
 * unit's number. An upgrade request detaches the K-Dorn and schedules the boot loader's ports; a
 * finished reset attaches the K-Dorn again. Jobs queued on the host share ownership of State and
 * may run after the units are gone, so they lock its mutex and test `alive` before they reach a
 * unit.
 */
#include "EmulatedUnits.h"

#include "upgrade/Product.h"
#include "upgrade/UpgradeHistory.h"

#include <cmath>
#include <mutex>

namespace
{
    // Facts of the product table; the devices decode the packets themselves.
    const auto kdornFacts = zelko::Product::infoFor (zelko::Product::KDorn);

    // Takes one to three digits only, so a sign, a space or an empty text fails and the number
    // cannot overflow. `result` is overwritten even when the range test then fails: "99" with a
    // high of 8 stores 99 and returns false.
    bool parseCount (const juce::String& text, int low, int high, int& result)
    {
        if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
            return false;
        result = text.getIntValue();
        return result >= low && result <= high;
    }
} // namespace

namespace VirtualDevices
{
    std::optional<Press> Press::parse (const juce::String& text)
    {
        if (! text.containsChar ('@'))
            return std::nullopt;

        Press p;
        auto buttonPart = text.upToFirstOccurrenceOf ("@", false, false);
        const auto secondsPart = text.fromFirstOccurrenceOf ("@", false, false);
        if (buttonPart.containsChar (':'))
        {
            // The number of units is not known here, so the limit is maxUnits; Setup::check
            // compares the unit with the actual count.
            if (! parseCount (buttonPart.upToFirstOccurrenceOf (":", false, false), 1, maxUnits, p.unit))
                return std::nullopt;
            buttonPart = buttonPart.fromFirstOccurrenceOf (":", false, false);
        }
        if (! parseCount (buttonPart, 1, 8, p.button))
            return std::nullopt;

        // Seconds: digits with at most one point, no sign or exponent; a day at most.
        const auto digits = secondsPart.removeCharacters (".");
        // The difference in length is the number of points: "12.5" has 4 characters and 3 digits,
        // so 1 passes, while "1.2.3" gives 2 and fails. ".5" and "5." are refused as well.
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || secondsPart.length() - digits.length() > 1
            || secondsPart.startsWithChar ('.') || secondsPart.endsWithChar ('.') || secondsPart.length() > 12)
            return std::nullopt;
        p.seconds = secondsPart.getDoubleValue();
        if (! (p.seconds >= 0 && p.seconds <= 86400))
            return std::nullopt;
        return p;
    }

    juce::Result Setup::check() const
    {
        if (! BootLoaderDevice::Fault::parse (fault))
            return juce::Result::fail ("unknown virtual fault: " + fault);
        if (units < 1 || units > maxUnits)
            return juce::Result::fail ("the number of emulated K-Dorns must be 1 to " + juce::String (maxUnits));
        if (stuck < 0 || stuck > units)
            return juce::Result::fail ("there is no emulated K-Dorn " + juce::String (stuck));
        // Tests the upper bound alone: a press that came from Press::parse has a unit of at least
        // 1.
        for (const auto& p : presses)
            if (p.unit > units)
                return juce::Result::fail ("there is no emulated K-Dorn " + juce::String (p.unit));
        return juce::Result::ok();
    }

    //==============================================================================
    struct EmulatedUnits::State
    {
        // Not owned: the host must outlive the units and the jobs queued on it.
        MidiPorts::DeviceHost* host;
        Log log;
        ImageSink images;
        std::mutex mutex; // held by jobs that reach a unit, so the units cannot go meanwhile
        bool alive = true;
        // Not owning; unit u is at index u - 1. The pointers stay here after the units are
        // destroyed, so read them only under `mutex` and with `alive` true.
        std::vector<Unit*> units;
    };

    /** The host as one unit's devices see it: passes everything on, and logs it when asked. */
    class UnitHost : public MidiPorts::DeviceHost
    {
    public:
        UnitHost (std::shared_ptr<EmulatedUnits::State> s, int u) : state (std::move (s)), unit (u) {}

        int attach (const juce::String& name, Receiver fromProgram, bool receives, bool sends) override
        {
            // The receiver is wrapped so that the "received" line is written before the device
            // handles the message, and so comes ahead of what the device logs in response.
            if (state->log)
                fromProgram = [s = state, u = unit, f = std::move (fromProgram)] (const juce::MidiMessage& m)
                {
                    s->log (u, "received " + EmulatedUnits::hex (m.getRawData(), m.getRawDataSize()));
                    f (m);
                };
            const int id = state->host->attach (name, std::move (fromProgram), receives, sends);
            if (state->log)
            {
                const auto seen = state->host->describe (id);
                state->log (unit, "plugged in as \"" + name + "\"" + (seen.isEmpty() ? "" : ": " + seen));
            }
            return id;
        }

        void detach (int endpointId) override
        {
            state->host->detach (endpointId);
            if (state->log)
                state->log (unit, "unplugged");
        }

        void sendToProgram (int endpointId, const juce::MidiMessage& message, int delayMs) override
        {
            if (! state->log)
            {
                // Without a log the host applies the delay itself. The logged path spends it in
                // post() and then sends with 0, so the delay is not applied twice.
                state->host->sendToProgram (endpointId, message, delayMs);
                return;
            }
            // Logged as it leaves, not as it is queued.
            state->host->post (delayMs, [s = state, u = unit, endpointId, message]
            {
                s->log (u, "sent " + EmulatedUnits::hex (message.getRawData(), message.getRawDataSize()));
                s->host->sendToProgram (endpointId, message, 0);
            });
        }

        void post (int delayMs, std::function<void()> job) override { state->host->post (delayMs, std::move (job)); }

        void report (int endpointId, const juce::String& event) override;
        juce::String describe (int endpointId) override { return state->host->describe (endpointId); }

    private:
        std::shared_ptr<EmulatedUnits::State> state;
        const int unit;
    };

    // The K-Dorn keeps a reference to `host`, so a Unit must stay at one address; the owning list
    // therefore holds pointers, not Units.
    struct EmulatedUnits::Unit
    {
        // The host first: the devices use it until they are gone.
        UnitHost host;
        std::unique_ptr<KDornDevice> kdorn;
        std::unique_ptr<BootLoaderDevice> bootLoader;

        Unit (std::shared_ptr<State> s, int u) : host (std::move (s), u) {}
        ~Unit()
        {
            bootLoader.reset(); // before the K-Dorn, which it brings back after a reset
            kdorn.reset();
        }
    };

    // Defined after Unit because the queued job reaches into its boot loader. That job depends on
    // the words "leaving the boot loader" in the event: an event without them produces neither a
    // checksum line nor an image.
    void UnitHost::report (int endpointId, const juce::String& event)
    {
        state->host->report (endpointId, event);
        if (state->log)
            state->log (unit, event);

        // Called with the boot loader locked: its flash is read once the reset is done.
        if (event.contains ("leaving the boot loader") && (state->images || state->log))
        {
            state->host->post (0, [s = state, u = unit]
            {
                const std::lock_guard<std::mutex> lock (s->mutex);
                if (! s->alive)
                    return;
                const auto flash = s->units[(size_t) u - 1]->bootLoader->getFlash();
                if (s->log)
                    s->log (u, "image " + juce::String ((int) flash.size()) + " bytes, sha256 "
                                   + zelko::UpgradeHistory::sha256Of (flash.data(), flash.size()));
                // The sink runs with the mutex held. It must not destroy the EmulatedUnits, whose
                // destructor locks the same non-recursive mutex.
                if (s->images)
                    s->images (u, flash);
            });
        }
    }

    EmulatedUnits::EmulatedUnits (MidiPorts::DeviceHost& host, const Setup& setup, Log log, ImageSink images)
        : state (std::make_shared<State>())
    {
        // Checked in debug builds only; a release build goes on, and an unknown fault then counts
        // as none.
        jassert (setup.check().wasOk());
        state->host = &host;
        state->log = std::move (log);
        state->images = std::move (images);
        const auto fault = BootLoaderDevice::Fault::parse (setup.fault).value_or (BootLoaderDevice::Fault {});

        for (int u = 1; u <= setup.units; ++u)
        {
            auto unit = std::make_unique<Unit> (state, u);
            // The stuck unit starts with its K-Dorn unplugged. With `stuck` at 0 no unit matches,
            // since units count from 1, and all start plugged in.
            unit->kdorn = std::make_unique<KDornDevice> (unit->host, u != setup.stuck);
            unit->bootLoader = std::make_unique<BootLoaderDevice> (unit->host, u == 1 ? fault : BootLoaderDevice::Fault {},
                                                                   setup.timing, kdornFacts.eraseCode);
            if (u == 1 && setup.pullOutAtBlock >= 0)
                unit->bootLoader->pullOutAtBlock (setup.pullOutAtBlock);

            // The K-Dorn restarts into its boot loader on request, and comes back after a reset.
            unit->kdorn->onUpgradeRequest = [k = unit->kdorn.get(), b = unit->bootLoader.get()] (const juce::MidiMessage& m)
            {
                if (BootLoaderDevice::isUpgradeRequest (m, kdornFacts.bootLoaderId))
                {
                    // The K-Dorn's ports go first and the boot loader's follow after the start
                    // time, 300 ms with realistic timing, so a program never sees both at once
                    // here.
                    k->detachPorts();
                    b->attachPortsAfter (b->getTiming().startMs);
                }
            };
            unit->bootLoader->setOnNormalOperation ([k = unit->kdorn.get()] { k->attachPorts(); });

            if (u == setup.stuck)
            {
                // Marked broken before its ports appear, so that no message can reach it while it
                // still counts as sound.
                unit->bootLoader->setBrokenFirmware (true);
                unit->bootLoader->attachPorts();
            }
            // Taken before the move below: moving the unique_ptr leaves the Unit where it is, so
            // the pointer stays good.
            state->units.push_back (unit.get());
            units.push_back (std::move (unit));
        }

        // Queued once all units are in the list, because a press at 0 seconds may run on the
        // host's thread straight away.
        for (const auto& p : setup.presses)
        {
            // 2.5 seconds become 2500 ms; the longest time Press::parse accepts, 86400 seconds,
            // gives 86,400,000, which fits an int.
            host.post ((int) std::lround (p.seconds * 1000.0), [s = state, u = p.unit, b = p.button]
            {
                const std::lock_guard<std::mutex> lock (s->mutex);
                if (s->alive)
                    s->units[(size_t) u - 1]->kdorn->press (b);
            });
        }
    }

    EmulatedUnits::~EmulatedUnits()
    {
        {
            // Waits for a job that is reaching a unit; later ones find them gone.
            const std::lock_guard<std::mutex> lock (state->mutex);
            state->alive = false;
        }
        // Needs no lock: a job that starts from here on sees `alive` false and leaves the units
        // alone.
        units.clear();
    }

    int EmulatedUnits::size() const { return (int) units.size(); }

    KDornDevice* EmulatedUnits::kdorn (int unit) const
    {
        return unit >= 1 && unit <= size() ? units[(size_t) unit - 1]->kdorn.get() : nullptr;
    }

    BootLoaderDevice* EmulatedUnits::bootLoader (int unit) const
    {
        return unit >= 1 && unit <= size() ? units[(size_t) unit - 1]->bootLoader.get() : nullptr;
    }

    bool EmulatedUnits::replug (int unit)
    {
        auto* k = kdorn (unit);
        auto* b = bootLoader (unit);
        // One null test covers both pointers, as the two lookups use the same range.
        if (k == nullptr || k->isAttached() || b->isAttached())
            return false;
        if (b->hasBrokenFirmware())
            b->attachPorts();
        else
            k->attachPorts();
        return true;
    }

    juce::String EmulatedUnits::hex (const std::uint8_t* data, int size)
    {
        // The group size of 1 puts a space after each byte but the last, as in "F0 7D".
        return juce::String::toHexString (data, size, 1).toUpperCase();
    }
} // namespace VirtualDevices
