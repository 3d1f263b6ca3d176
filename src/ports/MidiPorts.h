#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

/** The one way the program reaches MIDI: the system's ports through JUCE, or the virtual bus
    of emulated devices. Ports are keyed by name, as identifiers change when a device is re-plugged;
    ports of one name are told apart as "NAME", "NAME (2)", ... (see UnitNumbers). */
namespace MidiPorts
{
    /** A port as the service lists it. */
    struct Port
    {
        juce::String name;
        juce::String identifier; // the system's, while the device stays plugged in; may be empty
        juce::String unit;       // the same for the input and output of one device; empty when unknown
    };

    /** Tells ports of the same name apart: the first of a name keeps it, the others are
        "NAME (2)", "NAME (3)", ... An input takes the number of the output of the same unit (the
        same `unit`, or where that is unknown, the same place among ports of that name).
        When `keep` is set, a unit keeps its number while it stays listed and a new one takes the
        lowest free number; otherwise numbers follow the list's order each time. */
    class UnitNumbers
    {
    public:
        explicit UnitNumbers (bool keepWhilePlugged = false) : keep (keepWhilePlugged) {}

        /** Replaces the raw names of `outputs` and `inputs` by the names shown. */
        void name (std::vector<Port>& outputs, std::vector<Port>& inputs);

        void setKeep (bool k) { keep = k; }
        void forget() { numbers.clear(); }

        static juce::String shownName (const juce::String& name, int number);

    private:
        bool keep;
        std::map<juce::String, std::map<juce::String, int>> numbers; // name -> unit key -> number
    };

    /** The system's devices as ports, in its order: on Windows the repeated names JUCE numbers
        "NAME-2", "NAME-3" are NAME again, for UnitNumbers to number the program's way. */
    std::vector<Port> systemPorts (const juce::Array<juce::MidiDeviceInfo>& devices);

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

        /** The ports with their identifiers, in the order of getOutputNames() and getInputNames(). */
        virtual std::vector<Port> getOutputs();
        virtual std::vector<Port> getInputs();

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

    /** The process-wide service: the system's unless another was installed at start-up. It names
        ports of the same name apart ("NAME (2)"), for showing, choosing, opening and the trace. */
    Service& service();

    /** Whether the process-wide service keeps a unit's number while it stays plugged in (the
        editor and the wizard, which live long) or numbers in the system's order at each listing
        (lumo, which lives for one command; the default). */
    void keepUnitNumbers (bool keep);

    /** Replaces the process-wide service; call before anything opens a port. Null restores the system's. */
    void install (std::unique_ptr<Service>);

    /** Records every message sent or received through service() in `file`, one line each; a default
        File stops recording. False when the file cannot be written. */
    bool setTraceFile (const juce::File& file);

    /** Told of every message sent or received through service(), on the thread that sends or
        receives it, with the port's name as shown: `out` for what the program sends. */
    using Tap = std::function<void (bool out, const juce::String& port, const juce::MidiMessage&)>;

    /** One tap at a time (the MIDI monitor); an empty one removes it. A delivery under way may
        still reach the tap it took. */
    void setTap (Tap tap);

    /** The system's MIDI service through juce::MidiInput / juce::MidiOutput. */
    std::unique_ptr<Service> makeSystemService();
} // namespace MidiPorts
