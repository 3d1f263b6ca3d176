/*
 * Routes the program's MIDI through one process-wide router, which forwards to an installed
 * backend or to the system's own, made on first need. A listing takes the backend's raw ports and
 * numbers repeated names per unit. Opening by index wraps the backend's port so that a message
 * passes the trace and the tap before it goes on to the device or the caller's callback. Separate
 * mutexes guard the backend and trace, the numbering and the tap, and none is held while the
 * backend lists or opens ports. A port keeps the trace that was current when it was opened, so
 * tracing has to be set first, while the tap is looked up for each message.
 */
#include "MidiPorts.h"

#include <algorithm>
#include <mutex>

#if JUCE_LINUX || JUCE_BSD
 #include <alsa/asoundlib.h>
#endif

namespace MidiPorts
{
    namespace
    {
        std::vector<Port> portsNamed (const juce::StringArray& names)
        {
            std::vector<Port> ports;
            for (const auto& n : names)
                ports.push_back ({ n, {}, {} });
            return ports;
        }
    } // namespace

    // Serves a backend that knows only names; with the unit left empty, UnitNumbers pairs inputs
    // and outputs by place. A backend that builds its names from getOutputs() or getInputs() has
    // to override those too, or the two calls would recurse without end.
    std::vector<Port> Service::getOutputs() { return portsNamed (getOutputNames()); }
    std::vector<Port> Service::getInputs() { return portsNamed (getInputNames()); }

    juce::String UnitNumbers::shownName (const juce::String& name, int number)
    {
        return number <= 1 ? name : name + " (" + juce::String (number) + ")";
    }

    // Works on keys rather than names: it keys each port, gathers the keys per name, drops the
    // numbers of absent units, numbers the new ones and renames last. With outputs "Synth" of
    // units 20 and 24 and one input "Synth" of unit 24, the keys are "unit:20#0" and "unit:24#0",
    // so the input becomes "Synth (2)" like its output, although it is the first input of that
    // name.
    void UnitNumbers::name (std::vector<Port>& outputs, std::vector<Port>& inputs)
    {
        // Without `keep` the map starts empty, so the numbers depend on this list alone.
        if (! keep)
            numbers.clear();

        // A port's key within its name: its unit and its place among that unit's ports of the
        // name, or its place among all ports of the name where the unit is unknown. An input and
        // an output with one key are one unit's.
        auto keysOf = [] (const std::vector<Port>& ports)
        {
            std::map<std::pair<juce::String, juce::String>, int> seen;
            std::vector<juce::String> keys;
            for (const auto& p : ports)
            {
                // The count before the increment is the place: two ports with the same name and
                // unit get "#0" and "#1", and so separate numbers.
                const int place = seen[{ p.name, p.unit }]++;
                keys.push_back ((p.unit.isEmpty() ? "place:" : "unit:" + p.unit + "#") + juce::String (place));
            }
            return keys;
        };
        // The keys are made from the raw names and later matched to the ports by index, so neither
        // list may be reordered or renamed before the last two loops.
        const auto outKeys = keysOf (outputs);
        const auto inKeys = keysOf (inputs);

        // The keys listed now, per name, in the list's order (outputs first).
        std::map<juce::String, std::vector<juce::String>> listed;
        auto collect = [&listed] (const std::vector<Port>& ports, const std::vector<juce::String>& keys)
        {
            for (size_t i = 0; i < ports.size(); ++i)
            {
                auto& v = listed[ports[i].name];
                // An input whose key an output already brought adds nothing, which is how the pair
                // comes to share one number. Inputs without an output are numbered after the
                // outputs.
                if (std::find (v.begin(), v.end(), keys[i]) == v.end())
                    v.push_back (keys[i]);
            }
        };
        collect (outputs, outKeys);
        collect (inputs, inKeys);

        // Units gone free their numbers; new units take the lowest free one.
        for (auto it = numbers.begin(); it != numbers.end();)
        {
            // A name that is no longer listed loses its whole entry, so it starts from 1 when it
            // returns.
            const auto now = listed.find (it->first);
            if (now == listed.end())
            {
                it = numbers.erase (it);
                continue;
            }
            auto& units = it->second;
            // Either branch yields a valid next iterator, since erasing invalidates the current
            // one. The remaining units are not renumbered: when unit 1 of two goes, the other
            // stays "NAME (2)" and the next newcomer becomes 1.
            for (auto u = units.begin(); u != units.end();)
                u = std::find (now->second.begin(), now->second.end(), u->first) == now->second.end() ? units.erase (u) : std::next (u);
            ++it;
        }
        for (const auto& [portName, keys] : listed)
        {
            auto& units = numbers[portName];
            for (const auto& key : keys)
            {
                // A unit numbered at an earlier listing keeps its number; this happens only with
                // `keep` set, as the map was cleared otherwise.
                if (units.count (key) != 0)
                    continue;
                // Looks for the lowest gap: with 1 and 3 taken, n stops at 2.
                int n = 1;
                while (std::any_of (units.begin(), units.end(), [n] (const auto& u) { return u.second == n; }))
                    ++n;
                units[key] = n;
            }
        }

        // The raw name is read for both lookups before the assignment overwrites it. Each name and
        // key was numbered above, so the lookups find an entry and do not add one with 0.
        for (size_t i = 0; i < outputs.size(); ++i)
            outputs[i].name = shownName (outputs[i].name, numbers[outputs[i].name][outKeys[i]]);
        for (size_t i = 0; i < inputs.size(); ++i)
            inputs[i].name = shownName (inputs[i].name, numbers[inputs[i].name][inKeys[i]]);
    }

    std::unique_ptr<Output> Service::openOutput (const juce::String& name)
    {
        // The match is exact and takes the first hit. On the process-wide service the names are
        // the shown ones, so "NAME (2)" reaches the second unit.
        const int index = getOutputNames().indexOf (name);
        return index < 0 ? nullptr : openOutput (index);
    }

    std::unique_ptr<Input> Service::openInput (const juce::String& name, juce::MidiInputCallback* callback)
    {
        const int index = getInputNames().indexOf (name);
        return index < 0 ? nullptr : openInput (index, callback);
    }

    //==============================================================================
    namespace
    {
        class SystemOutput : public Output
        {
        public:
            explicit SystemOutput (std::unique_ptr<juce::MidiOutput> p) : port (std::move (p)) {}
            juce::String getName() const override { return port->getName(); }
            void sendMessageNow (const juce::MidiMessage& m) override { port->sendMessageNow (m); }

        private:
            std::unique_ptr<juce::MidiOutput> port;
        };

        class SystemInput : public Input
        {
        public:
            explicit SystemInput (std::unique_ptr<juce::MidiInput> p) : port (std::move (p)) {}
            // Stops deliveries before the pointer closes the device.
            ~SystemInput() override { port->stop(); }
            juce::String getName() const override { return port->getName(); }
            void start() override { port->start(); }
            void stop() override { port->stop(); }

        private:
            std::unique_ptr<juce::MidiInput> port;
        };

        // Keeps the order and the blanks, so that an index into the names is also an index into
        // the ports.
        juce::StringArray namesOf (const std::vector<Port>& ports)
        {
            juce::StringArray names;
            for (const auto& p : ports)
                names.add (p.name);
            return names;
        }

       #if JUCE_LINUX || JUCE_BSD
        // ALSA prints its own complaints ("ALSA lib ... open /dev/snd/seq failed") to stderr;
        // the program says what matters in its own words.
        void quietAlsa (const char*, int, const char*, int, const char*, ...) {}
       #endif

        void silenceSystemLibrary()
        {
           #if JUCE_LINUX || JUCE_BSD
            // A function-local static runs its initializer once per process, however many services
            // are built and on whichever threads; the comma expression only supplies a value to
            // store.
            static const bool silenced = (snd_lib_error_set_handler (quietAlsa), true);
            juce::ignoreUnused (silenced);
           #endif
        }

        class SystemService : public Service
        {
        public:
            SystemService() { silenceSystemLibrary(); }

            juce::String getUnavailableReason() override
            {
               #if JUCE_LINUX || JUCE_BSD
                snd_seq_t* seq = nullptr;
                // A probe only: the sequencer is opened and closed again to learn whether it can
                // be, and a negative result is the error code that goes into the message.
                const int error = snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, 0);
                if (error < 0)
                    return juce::String ("this system has no MIDI service (the ALSA sequencer cannot be opened: ")
                           + snd_strerror (error) + ")";
                snd_seq_close (seq);
               #endif
                return {};
            }

            std::vector<Port> getOutputs() override { return systemPorts (juce::MidiOutput::getAvailableDevices()); }
            std::vector<Port> getInputs() override { return systemPorts (juce::MidiInput::getAvailableDevices()); }
            juce::StringArray getOutputNames() override { return namesOf (getOutputs()); }
            juce::StringArray getInputNames() override { return namesOf (getInputs()); }

            std::unique_ptr<Output> openOutput (int index) override
            {
                // The devices are listed afresh, so the index counts in the list as it is now. The
                // range check turns away -1 as well as an index past the end.
                const auto devices = juce::MidiOutput::getAvailableDevices();
                if (! juce::isPositiveAndBelow (index, devices.size()))
                    return nullptr;
                auto port = juce::MidiOutput::openDevice (devices[index].identifier);
                return port == nullptr ? nullptr : std::make_unique<SystemOutput> (std::move (port));
            }

            std::unique_ptr<Input> openInput (int index, juce::MidiInputCallback* callback) override
            {
                const auto devices = juce::MidiInput::getAvailableDevices();
                if (! juce::isPositiveAndBelow (index, devices.size()))
                    return nullptr;
                // The callback is bound at opening, but messages flow only after start().
                auto port = juce::MidiInput::openDevice (devices[index].identifier, callback);
                return port == nullptr ? nullptr : std::make_unique<SystemInput> (std::move (port));
            }
        };

        /** A port under the name the program shows for it. */
        class NamedOutput : public Output
        {
        public:
            NamedOutput (std::unique_ptr<Output> o, juce::String n) : inner (std::move (o)), name (std::move (n)) {}
            juce::String getName() const override { return name; }
            void sendMessageNow (const juce::MidiMessage& m) override { inner->sendMessageNow (m); }

        private:
            std::unique_ptr<Output> inner;
            juce::String name;
        };

        //==============================================================================
        class TraceFile
        {
        public:
            explicit TraceFile (const juce::File& f) : stream (f)
            {
                // A FileOutputStream on an existing file begins at its end, so it is rewound and
                // truncated to start each trace empty.
                if (stream.openedOk())
                {
                    stream.setPosition (0);
                    stream.truncate();
                }
            }

            bool ok() const { return stream.openedOk(); }

            // Writes one line per message: seconds, direction, port and bytes in hex. A note-on
            // 250 ms after the start reads: 0.250000 OUT "Synth" 90 3C 64. The text is built
            // before the lock is taken, so threads wait for one another only while writing.
            void write (const char* direction, const juce::String& port, const juce::MidiMessage& m)
            {
                const double seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
                const auto line = juce::String (seconds, 6) + " " + direction + " \"" + port + "\" "
                                  + juce::String::toHexString (m.getRawData(), m.getRawDataSize()).toUpperCase() + "\n";
                const std::lock_guard<std::mutex> lock (mutex);
                stream.writeText (line, false, false, nullptr);

                // A flush syncs the file to disk, which costs more than a MIDI message: keep it to a
                // few a second. The rest goes out when the trace is closed.
                const auto now = juce::Time::getMillisecondCounter();
                // The unsigned difference stays right when the millisecond counter wraps: from
                // 4294967196 to 150 it gives 250, which is enough to flush.
                if (now - lastFlushMs >= 250)
                {
                    stream.flush();
                    lastFlushMs = now;
                }
            }

        private:
            // One origin for the whole process, so the times in a second trace file do not restart
            // at zero.
            static inline const double startMs = juce::Time::getMillisecondCounterHiRes();
            // Guards the stream and the flush time, as the ports opened under one trace share this
            // object and write from their own threads.
            std::mutex mutex;
            juce::FileOutputStream stream;
            juce::uint32 lastFlushMs = 0;
        };

        // What a monitor of the program's traffic is told, beside the trace.
        std::mutex tapMutex;
        std::shared_ptr<const Tap> installedTap;

        // Takes a share of the tap under the lock and calls it after release. The tap may
        // therefore call setTap() itself without deadlock, and one replaced during a delivery
        // lives until that delivery ends.
        void tapped (bool out, const juce::String& port, const juce::MidiMessage& m)
        {
            std::shared_ptr<const Tap> tap;
            {
                const std::lock_guard<std::mutex> lock (tapMutex);
                tap = installedTap;
            }
            if (tap != nullptr)
                (*tap) (out, port, m);
        }

        /** Every port the program opens: the trace (when one was on at opening) and the tap see its traffic. */
        class TracedOutput : public Output
        {
        public:
            TracedOutput (std::unique_ptr<Output> o, std::shared_ptr<TraceFile> t) : inner (std::move (o)), trace (std::move (t)) {}
            juce::String getName() const override { return inner->getName(); }
            void sendMessageNow (const juce::MidiMessage& m) override
            {
                // Recorded before the message is sent, so a device's quick answer cannot appear in
                // the trace ahead of the message that caused it.
                if (trace != nullptr)
                    trace->write ("OUT", inner->getName(), m);
                tapped (true, inner->getName(), m);
                inner->sendMessageNow (m);
            }

        private:
            std::unique_ptr<Output> inner;
            std::shared_ptr<TraceFile> trace;
        };

        // Stands between the backend and the caller: it is the callback the backend's input
        // delivers to, and it passes each message on after recording it.
        class TracedInput : public Input, private juce::MidiInputCallback
        {
        public:
            TracedInput (std::shared_ptr<TraceFile> t, juce::MidiInputCallback* c, juce::String n)
                : trace (std::move (t)), callback (c), name (std::move (n)) {}

            ~TracedInput() override { inner.reset(); } // stops deliveries before the members go

            // Has to be called before start() or stop(), which use `inner` unchecked.
            void open (std::unique_ptr<Input> i) { inner = std::move (i); }
            juce::MidiInputCallback* asCallback() { return this; }

            juce::String getName() const override { return name; }
            void start() override { inner->start(); }
            void stop() override { inner->stop(); }

        private:
            void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& m) override
            {
                if (trace != nullptr)
                    trace->write ("IN", name, m);
                tapped (false, name, m);
                // The source is handed on as it came, possibly null; the trace and the tap use the
                // stored name instead.
                callback->handleIncomingMidiMessage (source, m);
            }

            std::shared_ptr<TraceFile> trace;
            // Not owned: it has to outlive this input.
            juce::MidiInputCallback* callback;
            juce::String name;
            std::unique_ptr<Input> inner;
        };

        /** The process-wide service: forwards to the installed backend and records traffic when asked. */
        class Router : public Service
        {
        public:
            Router() { silenceSystemLibrary(); }

            std::vector<Port> getOutputs() override { return listing().first; }
            std::vector<Port> getInputs() override { return listing().second; }
            juce::StringArray getOutputNames() override { return namesOf (getOutputs()); }
            juce::StringArray getInputNames() override { return namesOf (getInputs()); }
            juce::String getUnavailableReason() override { return backend()->getUnavailableReason(); }

            // Takes effect at the next listing. Numbers given by the last listing stay in the map,
            // so switching `keep` on preserves them.
            void keepNumbers (bool keep)
            {
                const std::lock_guard<std::mutex> lock (numbersMutex);
                numbers.setKeep (keep);
            }

            std::unique_ptr<Output> openOutput (int index) override
            {
                // Numbering renames ports in place without reordering them, so one index serves
                // both the shown names and the backend.
                const auto shown = getOutputNames()[index];
                auto port = backend()->openOutput (index);
                if (port != nullptr)
                    port = std::make_unique<NamedOutput> (std::move (port), shown);
                if (port == nullptr)
                    return port;
                // The named port sits inside the traced one, so the trace and the tap see "NAME
                // (2)" rather than the backend's raw name.
                return std::make_unique<TracedOutput> (std::move (port), currentTrace());
            }

            std::unique_ptr<Input> openInput (int index, juce::MidiInputCallback* callback) override
            {
                const auto shown = getInputNames()[index];
                // The wrapper has to exist before the backend's input, which needs it as its
                // callback; the input is then put into the wrapper. If opening fails, the wrapper
                // is simply dropped.
                auto traced = std::make_unique<TracedInput> (currentTrace(), callback, shown);
                auto port = backend()->openInput (index, traced->asCallback());
                if (port == nullptr)
                    return nullptr;
                traced->open (std::move (port));
                return traced;
            }

            void install (std::unique_ptr<Service> s)
            {
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    installed = std::move (s);
                }
                // The numbers belonged to the former backend's units. The two locks are taken one
                // after the other, never together, so no lock order arises.
                const std::lock_guard<std::mutex> lock (numbersMutex);
                numbers.forget();
            }

            void setTrace (std::shared_ptr<TraceFile> t)
            {
                // Ports already open hold their own share of the former trace and go on writing to
                // it; its file closes when the last of them is gone.
                const std::lock_guard<std::mutex> lock (mutex);
                trace = std::move (t);
            }

        private:
            std::pair<std::vector<Port>, std::vector<Port>> listing()
            {
                // Both directions are fetched even when the caller wants one, because an input's
                // number depends on the outputs. The backend is queried before the lock, which
                // covers only the numbering, as UnitNumbers has no lock of its own.
                const auto b = backend();
                auto outputs = b->getOutputs();
                auto inputs = b->getInputs();
                const std::lock_guard<std::mutex> lock (numbersMutex);
                numbers.name (outputs, inputs);
                return { std::move (outputs), std::move (inputs) };
            }

            // Shared, so that a listing or an opening under way off the message thread keeps the
            // service it started on while another is installed.
            std::shared_ptr<Service> backend()
            {
                const std::lock_guard<std::mutex> lock (mutex);
                // Created under the lock, so two threads arriving first cannot make two services.
                // After install() with null this also brings the system's service back.
                if (installed == nullptr)
                    installed = makeSystemService();
                return installed;
            }

            std::shared_ptr<TraceFile> currentTrace()
            {
                const std::lock_guard<std::mutex> lock (mutex);
                return trace;
            }

            std::mutex mutex;
            std::mutex numbersMutex;
            UnitNumbers numbers;
            std::shared_ptr<Service> installed;
            std::shared_ptr<TraceFile> trace;
        };

        Router& router()
        {
            // Built on first use, which the language makes thread-safe.
            static Router r;
            return r;
        }
    } // namespace

    Service& service() { return router(); }

    void install (std::unique_ptr<Service> s) { router().install (std::move (s)); }

    std::vector<Port> systemPorts (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        std::vector<Port> ports;
        for (const auto& d : devices)
        {
            Port p { d.name, d.identifier, {} };
           #if JUCE_LINUX || JUCE_BSD
            // An identifier "20-0" gives unit "20", so all ports of that client share a unit.
            p.unit = d.identifier.upToFirstOccurrenceOf ("-", false, false); // the ALSA client
           #elif JUCE_WINDOWS
            // WinMM's repeated names come numbered "NAME-2"; the program numbers them its own way.
            const auto base = p.name.upToLastOccurrenceOf ("-", false, false);
            const auto suffix = p.name.fromLastOccurrenceOf ("-", false, false);
            // The suffix goes only when the bare name was listed before: after "Synth", both
            // "Synth-2" and "Synth-3" become "Synth", while a lone "Pad-2" keeps its name.
            if (suffix.isNotEmpty() && suffix.containsOnly ("0123456789")
                && std::any_of (ports.begin(), ports.end(), [&base] (const Port& q) { return q.name == base; }))
                p.name = base;
           #endif
            ports.push_back (p);
        }
        return ports;
    }

    void keepUnitNumbers (bool keep) { router().keepNumbers (keep); }

    bool setTraceFile (const juce::File& file)
    {
        std::shared_ptr<TraceFile> trace;
        if (file != juce::File())
        {
            trace = std::make_shared<TraceFile> (file);
            if (! trace->ok())
                trace.reset();
        }
        // Worked out before the pointer is moved away. When a file cannot be opened the result is
        // false and a null trace is set, so ports opened from then on are not recorded.
        const bool ok = trace != nullptr || file == juce::File();
        router().setTrace (std::move (trace));
        return ok;
    }

    void setTap (Tap tap)
    {
        // An empty function becomes a null pointer, the one thing tapped() tests before it calls.
        auto shared = tap ? std::make_shared<const Tap> (std::move (tap)) : nullptr;
        const std::lock_guard<std::mutex> lock (tapMutex);
        installedTap = std::move (shared);
    }

    std::unique_ptr<Service> makeSystemService() { return std::make_unique<SystemService>(); }
} // namespace MidiPorts
