/*
 * Gives each attached unit its own ALSA sequencer client and carries MIDI both ways on the polling
 * thread. Incoming events become bytes again, pass through the client's MidiStream and reach the
 * unit's receiver as whole messages; an outgoing message becomes one event for whoever is
 * subscribed to the port. One recursive mutex guards the client table, because a receiver may
 * attach or detach while readable() still holds it. Such a detach only moves the client to a
 * retired list, so objects in use further up the stack stay alive.
 */
#include "SequencerHost.h"

#include "ports/UsbNames.h"

#include <alsa/asoundlib.h>

namespace Hosts
{
    namespace
    {
        void quietAlsa (const char*, int, const char*, int, const char*, ...) {}

        // Large enough for any System Exclusive message a program sends as one event.
        constexpr size_t inputBufferBytes = 1 << 16;
    } // namespace

    // What one endpoint owns. `seq` stays null when attach() failed, with the reason in `error`;
    // the entry is kept all the same, so the other methods test `seq` before they use the client.
    struct SequencerHost::Client
    {
        snd_seq_t* seq = nullptr;
        int port = -1;
        int number = -1;
        juce::String clientName, portName, error;
        Receiver fromProgram;
        MidiStream stream;
        snd_midi_event_t* decoder = nullptr;
        snd_midi_event_t* encoder = nullptr;

        ~Client()
        {
            if (decoder != nullptr)
                snd_midi_event_free (decoder);
            if (encoder != nullptr)
                snd_midi_event_free (encoder);
            if (seq != nullptr)
                snd_seq_close (seq);
        }
    };

    struct SequencerHost::Impl
    {
        std::recursive_mutex mutex; // clients; held while a device receives, so a detach waits for it
        std::map<int, std::unique_ptr<Client>> clients;
        // Detached clients stay open, without a port, until the next one exists: the sequencer
        // would give a new client the number just freed, where a re-plugged unit gets a new one.
        std::vector<std::unique_ptr<Client>> retired;
        int nextId = 1;
        bool receiving = false; // a device is being handed a message
    };

    std::unique_ptr<SequencerHost> SequencerHost::open (juce::String& whyNot)
    {
        snd_lib_error_set_handler (quietAlsa); // the reason is told once, in words
        // Opened only to learn whether a sequencer answers; attach() opens a handle of its own for
        // each endpoint.
        snd_seq_t* probe = nullptr;
        const int err = snd_seq_open (&probe, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
        if (err < 0)
        {
            whyNot = "There is no ALSA sequencer on this system (" + juce::String (snd_strerror (err))
                     + "): the sound modules are not loaded, or /dev/snd/seq cannot be opened.";
            return nullptr;
        }
        snd_seq_close (probe);
        return std::unique_ptr<SequencerHost> (new SequencerHost());
    }

    SequencerHost::SequencerHost() : impl (std::make_unique<Impl>()) {}

    SequencerHost::~SequencerHost()
    {
        // The thread calls this class's overrides, which use `impl`, so it must have ended before
        // the clients close and the members go.
        stop();
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        impl->clients.clear();
        impl->retired.clear();
    }

    int SequencerHost::attach (const juce::String& name, Receiver fromProgram, bool receives, bool sends)
    {
        auto c = std::make_unique<Client>();
        c->clientName = MidiPorts::UsbNames::client (name);
        c->portName = MidiPorts::UsbNames::port (c->clientName);
        c->fromProgram = std::move (fromProgram);

        int err = snd_seq_open (&c->seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
        // Each step runs only while `err` is not negative, so the first failure skips the rest and
        // keeps its code. Creating the port returns its number or a negative error, which is why
        // that result goes to both `err` and `port`.
        if (err >= 0)
        {
            snd_seq_set_client_name (c->seq, c->clientName.toRawUTF8());
            snd_seq_set_client_pool_input (c->seq, 1000);
            snd_seq_set_input_buffer_size (c->seq, inputBufferBytes);
            c->number = snd_seq_client_id (c->seq);
            // A USB unit's port: programs write to it (the unit receives) and read from it.
            const unsigned caps = (receives ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE : 0u)
                                | (sends ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ : 0u)
                                | (receives && sends ? SND_SEQ_PORT_CAP_DUPLEX : 0u);
            err = c->port = snd_seq_create_simple_port (c->seq, c->portName.toRawUTF8(), caps,
                                                        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE
                                                            | SND_SEQ_PORT_TYPE_PORT);
        }
        if (err >= 0)
            err = snd_midi_event_new (inputBufferBytes, &c->decoder);
        if (err >= 0)
            err = snd_midi_event_new (inputBufferBytes, &c->encoder);
        if (err >= 0)
            snd_midi_event_no_status (c->decoder, 1); // every message with its status, as a device sees it

        if (err < 0)
        {
            // A failed endpoint still gets an id below, so describe() can tell what went wrong.
            // Closing the handle also removes a port already made, and the null left by the
            // exchange keeps the destructor from closing it again.
            c->error = snd_strerror (err);
            if (c->seq != nullptr)
                snd_seq_close (std::exchange (c->seq, nullptr));
        }

        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        // The new client has its number by now, so the old ones may close: if 128 was detached,
        // the new one could become 129 while 128 was still taken. While a receiver runs the list
        // is left alone, since the caller may be the receiver of a client in it.
        if (err >= 0 && ! impl->receiving)
            impl->retired.clear();
        const int id = impl->nextId++;
        impl->clients[id] = std::move (c);
        // The thread may be in poll() with a list that lacks this client's descriptors.
        wake();
        return id;
    }

    void SequencerHost::detach (int endpointId)
    {
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        const auto it = impl->clients.find (endpointId);
        if (it == impl->clients.end())
            return;
        // Moved by pointer, so the Client keeps its address and the reference held in readable()
        // stays valid. One that never opened is destroyed on return.
        auto c = std::move (it->second);
        impl->clients.erase (it);
        if (c->seq != nullptr)
        {
            // Its receiver may be running: it stays as it is until the client closes.
            snd_seq_delete_simple_port (c->seq, c->port);
            impl->retired.push_back (std::move (c));
        }
        wake();
    }

    juce::String SequencerHost::describe (int endpointId)
    {
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        const auto it = impl->clients.find (endpointId);
        if (it == impl->clients.end())
            return {};
        const auto& c = *it->second;
        if (c.seq == nullptr)
            return "the sequencer client \"" + c.clientName + "\" could not be made (" + c.error + ")";
        return "client " + juce::String (c.number) + " \"" + c.clientName + "\", port " + juce::String (c.number) + ":"
               + juce::String (c.port) + " \"" + c.portName + "\"";
    }

    std::vector<pollfd> SequencerHost::descriptors()
    {
        std::vector<pollfd> fds;
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        auto add = [&fds] (snd_seq_t* seq)
        {
            const int n = snd_seq_poll_descriptors_count (seq, POLLIN);
            // An offset rather than a pointer, because resize() may move the earlier entries.
            const auto at = fds.size();
            fds.resize (at + (size_t) n);
            snd_seq_poll_descriptors (seq, fds.data() + at, (unsigned) n, POLLIN);
        };
        for (auto& [id, c] : impl->clients)
            if (c->seq != nullptr)
                add (c->seq);
        for (auto& c : impl->retired)
            add (c->seq); // drained, so a retired client's input cannot fill up
        return fds;
    }

    // Which descriptor woke is not looked at: the open clients are each read until no event is
    // left, which a non-blocking handle reports as a negative result.
    void SequencerHost::readable (const std::vector<pollfd>&)
    {
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);

        for (auto& c : impl->retired)
        {
            snd_seq_event_t* ev = nullptr;
            while (snd_seq_event_input (c->seq, &ev) >= 0) {}
        }

        // A device may detach (and another attach) while it receives: take the ids first.
        std::vector<int> ids;
        for (auto& [id, c] : impl->clients)
            ids.push_back (id);

        for (const int id : ids)
        {
            for (;;)
            {
                // Looked up again for each event, since the receiver of the last one may have
                // detached this very client.
                const auto it = impl->clients.find (id);
                if (it == impl->clients.end() || it->second->seq == nullptr)
                    break;
                auto& c = *it->second;

                snd_seq_event_t* ev = nullptr;
                const int got = snd_seq_event_input (c.seq, &ev);
                if (got == -ENOSPC)
                    continue; // the input overran: what was lost is lost, as on a wire
                if (got < 0 || ev == nullptr)
                    break;

                // `c` outlives a detach made inside the receiver: the client then sits in the
                // retired list, which attach() does not clear while `receiving` is set. The lookup
                // by id holds back further messages from the same event.
                const auto sink = [this, id, &c] (const juce::MidiMessage& m)
                {
                    if (impl->clients.count (id) != 0 && c.fromProgram) // not if it left on the last one
                    {
                        impl->receiving = true;
                        c.fromProgram (m);
                        impl->receiving = false;
                    }
                };
                if (ev->type == SND_SEQ_EVENT_SYSEX)
                {
                    c.stream.feed (static_cast<const std::uint8_t*> (ev->data.ext.ptr), ev->data.ext.len, sink);
                }
                else
                {
                    unsigned char bytes[16];
                    const long n = snd_midi_event_decode (c.decoder, bytes, sizeof bytes, ev);
                    // Zero or less means the event has no MIDI bytes, as with a notice that a
                    // program has subscribed.
                    if (n > 0)
                        c.stream.feed (bytes, (size_t) n, sink);
                }
            }
        }
    }

    void SequencerHost::deliver (int endpointId, const juce::MidiMessage& message)
    {
        const std::lock_guard<std::recursive_mutex> lock (impl->mutex);
        const auto it = impl->clients.find (endpointId);
        // sendToProgram() queues this as a job, so the endpoint can be gone by the time it runs;
        // the message is then dropped.
        if (it == impl->clients.end() || it->second->seq == nullptr)
            return;
        auto& c = *it->second;

        snd_seq_event_t ev;
        snd_seq_ev_clear (&ev);
        const auto* data = message.getRawData();
        const int size = message.getRawDataSize();
        if (size > 0 && data[0] == 0xF0)
        {
            // The event only points to the message's bytes, which is enough because it is sent
            // before this method returns.
            snd_seq_ev_set_sysex (&ev, (unsigned) size, const_cast<std::uint8_t*> (data));
        }
        else
        {
            // Clears what an earlier incomplete message may have left, so that its bytes cannot
            // join this one.
            snd_midi_event_reset_encode (c.encoder);
            if (snd_midi_event_encode (c.encoder, data, size, &ev) < 0 || ev.type == SND_SEQ_EVENT_NONE)
                return;
        }
        // From this port to its subscribers, past the sequencer's queues and the library's output
        // buffer, so no flush is needed; any delay has already been served by post().
        snd_seq_ev_set_source (&ev, c.port);
        snd_seq_ev_set_subs (&ev);
        snd_seq_ev_set_direct (&ev);
        snd_seq_event_output_direct (c.seq, &ev);
    }
} // namespace Hosts
