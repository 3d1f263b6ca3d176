#include "BootLoaderWatch.h"

#include "Product.h"
#include "ports/MidiPorts.h"
#include "ports/PortNames.h"

namespace zelko
{
    namespace
    {
        // The prefixes keep an identifier from matching another port's name by chance.
        juce::String keyOf (const MidiPorts::Port& port)
        {
            return port.identifier.isNotEmpty() ? "id:" + port.identifier : "name:" + port.name;
        }

        // The result points into `ports`, so the vector must stay alive and unchanged while it is
        // used.
        const MidiPorts::Port* named (const std::vector<MidiPorts::Port>& ports, const juce::String& name)
        {
            for (const auto& p : ports)
                if (p.name == name)
                    return &p;
            return nullptr;
        }
    } // namespace

    BootLoaderWatch BootLoaderWatch::noteNow()
    {
        auto& service = MidiPorts::service();
        BootLoaderWatch watch;
        watch.noted = true;
        for (const auto& p : service.getInputs())
            if (PortNames::isBootLoaderPort (p.name))
                watch.inputs.insert (keyOf (p));
        for (const auto& p : service.getOutputs())
            if (PortNames::isBootLoaderPort (p.name))
                watch.outputs.insert (keyOf (p));
        return watch;
    }

    BootLoaderWatch::Ports BootLoaderWatch::portsNow() const
    {
        auto& service = MidiPorts::service();
        const auto listedOutputs = service.getOutputs();
        Ports ports;
        for (const auto& in : service.getInputs())
        {
            const auto* out = named (listedOutputs, in.name);
            if (! PortNames::isBootLoaderPort (in.name) || out == nullptr)
                continue;
            const bool before = inputs.count (keyOf (in)) != 0 || outputs.count (keyOf (*out)) != 0;
            (before ? ports.before : ports.appeared).add (in.name);
        }
        if (! noted)
            ports.appeared.clear();
        return ports;
    }

    bool BootLoaderWatch::belongsToAnotherUnit (const juce::String& port) const
    {
        if (! noted || ! PortNames::isBootLoaderPort (port))
            return false;
        auto& service = MidiPorts::service();
        const auto ins = service.getInputs();
        const auto outs = service.getOutputs();
        const auto* in = named (ins, port);
        const auto* out = named (outs, port);
        return (in != nullptr && inputs.count (keyOf (*in)) != 0) || (out != nullptr && outputs.count (keyOf (*out)) != 0);
    }
} // namespace zelko
