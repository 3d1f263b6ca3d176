#pragma once

#include "Keyboard.h"
#include "ports/PortWorker.h"

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace MidiPorts { class Input; }

/** A port chooser's list whose rows each carry a small light that flashes when that unit's input
    sends anything, so that a press of a button on the unit in front of the user finds its row.
    A row's input is the input of its name: an input takes the name of the output of its unit.
    The inputs are held while the list lives (the chooser's time on screen) and let go with it;
    one that cannot be opened leaves its row without a light, and is tried again at the next
    refresh (on some systems an input opens for one program, or one holder, at a time). */
class PortLights : public Keyboard::Selector, private juce::Timer
{
public:
    PortLights();
    ~PortLights() override;

    /** Opens the inputs of rows new to the list and lets go of those of rows gone; call after
        the list's items change. `rowPorts` names each row's port where its text is more than the
        port's name (a row's text is its port's name otherwise). */
    void refreshLights (const juce::StringArray& rowPorts = {});

    /** The same, but the inputs are opened on the port worker, off the message thread. */
    void refreshLightsLater (const juce::StringArray& rowPorts = {});

    /** Whether the row of this name has a light, and whether it is lit now. */
    bool hasLight (const juce::String& row) const;
    bool isLit (const juce::String& row) const;

    /** How long a light stays on after the last message. */
    static constexpr int flashMs = 250;

    /** Whether any chooser holds inputs now; the editor lets go of its own meanwhile. */
    static bool anyOpen();

    void resized() override;

    /** Paints a light, on or off, in `area`. */
    static void paintLight (juce::Graphics&, juce::Rectangle<float> area, bool on);
    static constexpr juce::uint32 onColour = 0xff39d353;

private:
    struct Row;
    class RowItem;
    class ShownLight;

    using Unlit = std::vector<std::pair<juce::String, std::shared_ptr<Row>>>;

    void timerCallback() override;
    Unlit setRows (const juce::StringArray& rowPorts);
    static void openInputs (const Unlit&);
    void attachRowItems();
    juce::String portOf (const juce::String& row) const;

    juce::StringArray rowPorts;
    std::map<juce::String, std::shared_ptr<Row>> rows; // by port name; an opening under way holds its rows too
    std::unique_ptr<ShownLight> shownLight;
    MidiPorts::Worker worker;
    static inline std::atomic<int> holders { 0 };

    JUCE_DECLARE_NON_COPYABLE (PortLights)
};
