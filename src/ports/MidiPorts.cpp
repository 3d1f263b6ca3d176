#include "MidiPorts.h"

#include <mutex>

#if JUCE_LINUX || JUCE_BSD
 #include <alsa/asoundlib.h>
#endif

namespace MidiPorts
{
    std::unique_ptr<Output> Service::openOutput (const juce::String& name)
    {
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
            ~SystemInput() override { port->stop(); }
            juce::String getName() const override { return port->getName(); }
            void start() override { port->start(); }
            void stop() override { port->stop(); }

        private:
            std::unique_ptr<juce::MidiInput> port;
        };

        juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
        {
            juce::StringArray names;
            for (const auto& d : devices)
                names.add (d.name);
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
                const int error = snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, 0);
                if (error < 0)
                    return juce::String ("this system has no MIDI service (the ALSA sequencer cannot be opened: ")
                           + snd_strerror (error) + ")";
                snd_seq_close (seq);
               #endif
                return {};
            }

            juce::StringArray getOutputNames() override { return namesOf (juce::MidiOutput::getAvailableDevices()); }
            juce::StringArray getInputNames() override { return namesOf (juce::MidiInput::getAvailableDevices()); }

            std::unique_ptr<Output> openOutput (int index) override
            {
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
                auto port = juce::MidiInput::openDevice (devices[index].identifier, callback);
                return port == nullptr ? nullptr : std::make_unique<SystemInput> (std::move (port));
            }
        };

        //==============================================================================
        class TraceFile
        {
        public:
            explicit TraceFile (const juce::File& f) : stream (f)
            {
                if (stream.openedOk())
                {
                    stream.setPosition (0);
                    stream.truncate();
                }
            }

            bool ok() const { return stream.openedOk(); }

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
                if (now - lastFlushMs >= 250)
                {
                    stream.flush();
                    lastFlushMs = now;
                }
            }

        private:
            static inline const double startMs = juce::Time::getMillisecondCounterHiRes();
            std::mutex mutex;
            juce::FileOutputStream stream;
            juce::uint32 lastFlushMs = 0;
        };

        class TracedOutput : public Output
        {
        public:
            TracedOutput (std::unique_ptr<Output> o, std::shared_ptr<TraceFile> t) : inner (std::move (o)), trace (std::move (t)) {}
            juce::String getName() const override { return inner->getName(); }
            void sendMessageNow (const juce::MidiMessage& m) override
            {
                trace->write ("OUT", inner->getName(), m);
                inner->sendMessageNow (m);
            }

        private:
            std::unique_ptr<Output> inner;
            std::shared_ptr<TraceFile> trace;
        };

        class TracedInput : public Input, private juce::MidiInputCallback
        {
        public:
            TracedInput (std::shared_ptr<TraceFile> t, juce::MidiInputCallback* c, juce::String n)
                : trace (std::move (t)), callback (c), name (std::move (n)) {}

            ~TracedInput() override { inner.reset(); } // stops deliveries before the members go

            void open (std::unique_ptr<Input> i) { inner = std::move (i); }
            juce::MidiInputCallback* asCallback() { return this; }

            juce::String getName() const override { return name; }
            void start() override { inner->start(); }
            void stop() override { inner->stop(); }

        private:
            void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& m) override
            {
                trace->write ("IN", name, m);
                callback->handleIncomingMidiMessage (source, m);
            }

            std::shared_ptr<TraceFile> trace;
            juce::MidiInputCallback* callback;
            juce::String name;
            std::unique_ptr<Input> inner;
        };

        /** The process-wide service: forwards to the installed backend and records traffic when asked. */
        class Router : public Service
        {
        public:
            Router() { silenceSystemLibrary(); }

            juce::StringArray getOutputNames() override { return backend()->getOutputNames(); }
            juce::StringArray getInputNames() override { return backend()->getInputNames(); }
            juce::String getUnavailableReason() override { return backend()->getUnavailableReason(); }

            std::unique_ptr<Output> openOutput (int index) override
            {
                auto port = backend()->openOutput (index);
                auto t = currentTrace();
                if (port == nullptr || t == nullptr)
                    return port;
                return std::make_unique<TracedOutput> (std::move (port), std::move (t));
            }

            std::unique_ptr<Input> openInput (int index, juce::MidiInputCallback* callback) override
            {
                auto t = currentTrace();
                if (t == nullptr)
                    return backend()->openInput (index, callback);

                auto traced = std::make_unique<TracedInput> (t, callback, getInputNames()[index]);
                auto port = backend()->openInput (index, traced->asCallback());
                if (port == nullptr)
                    return nullptr;
                traced->open (std::move (port));
                return traced;
            }

            void install (std::unique_ptr<Service> s)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                installed = std::move (s);
            }

            void setTrace (std::shared_ptr<TraceFile> t)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                trace = std::move (t);
            }

        private:
            Service* backend()
            {
                const std::lock_guard<std::mutex> lock (mutex);
                if (installed == nullptr)
                    installed = makeSystemService();
                return installed.get();
            }

            std::shared_ptr<TraceFile> currentTrace()
            {
                const std::lock_guard<std::mutex> lock (mutex);
                return trace;
            }

            std::mutex mutex;
            std::unique_ptr<Service> installed;
            std::shared_ptr<TraceFile> trace;
        };

        Router& router()
        {
            static Router r;
            return r;
        }
    } // namespace

    Service& service() { return router(); }

    void install (std::unique_ptr<Service> s) { router().install (std::move (s)); }

    bool setTraceFile (const juce::File& file)
    {
        std::shared_ptr<TraceFile> trace;
        if (file != juce::File())
        {
            trace = std::make_shared<TraceFile> (file);
            if (! trace->ok())
                trace.reset();
        }
        const bool ok = trace != nullptr || file == juce::File();
        router().setTrace (std::move (trace));
        return ok;
    }

    std::unique_ptr<Service> makeSystemService() { return std::make_unique<SystemService>(); }
} // namespace MidiPorts
