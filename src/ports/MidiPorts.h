#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** The one way the program reaches MIDI: the system's ports through JUCE, or the virtual bus
    of emulated devices. Ports are keyed by name, as identifiers change when a device is re-plugged. */
namespace MidiPorts
{
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual juce::String getName() const = 0;
        /** Hands the message to the service at once. */
        virtual void sendMessageNow (const juce::MidiMessage&) = 0;
    };

    class Input
    {
    public:
        virtual ~Input() = default; // closing is destruction
        virtual juce::String getName() const = 0;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    class Service
    {
    public:
        virtual ~Service() = default;

        /** Port names in the service's order; duplicates and blanks are passed on as they come. */
        virtual juce::StringArray getOutputNames() = 0;
        virtual juce::StringArray getInputNames() = 0;

        /** Empty when the service works; otherwise why there are no ports at all (no MIDI service
            on this system), in words for the user. */
        virtual juce::String getUnavailableReason() { return {}; }

        /** Opens the output at a position of getOutputNames(); null when it cannot be opened. */
        virtual std::unique_ptr<Output> openOutput (int index) = 0;

        /** Opens the input at a position of getInputNames(). Once started, the callback receives
            messages on the service's own thread; their source is null on the virtual bus. */
        virtual std::unique_ptr<Input> openInput (int index, juce::MidiInputCallback* callback) = 0;

        /** The first port whose name equals `name` exactly; null when there is none or it cannot be opened. */
        std::unique_ptr<Output> openOutput (const juce::String& name);
        std::unique_ptr<Input> openInput (const juce::String& name, juce::MidiInputCallback* callback);
    };

    /** The process-wide service: the system's unless another was installed at start-up. */
    Service& service();

    /** Replaces the process-wide service; call before anything opens a port. Null restores the system's. */
    void install (std::unique_ptr<Service>);

    /** Records every message sent or received through service() in `file`, one line each; a default
        File stops recording. False when the file cannot be written. */
    bool setTraceFile (const juce::File& file);

    /** The system's MIDI service through juce::MidiInput / juce::MidiOutput. */
    std::unique_ptr<Service> makeSystemService();
} // namespace MidiPorts
