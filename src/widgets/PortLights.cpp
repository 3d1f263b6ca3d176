#include "PortLights.h"

#include "ports/MidiPorts.h"

#include <mutex>

namespace
{
    constexpr int lightSize = 8;
    constexpr int lightSpace = lightSize + 8;
    constexpr int frameMs = 40;

    bool recent (juce::uint32 last)
    {
        return last != 0 && juce::Time::getMillisecondCounter() - last < (juce::uint32) PortLights::flashMs;
    }
} // namespace

/** A row's input: its callback notes the time of the last message, on the service's thread.
    The input is opened at a refresh or on the port worker, whichever comes first. */
struct PortLights::Row : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
    {
        last = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
    }

    ~Row() override { input.reset(); } // waits out a delivery in progress

    std::atomic<juce::uint32> last { 0 };
    std::mutex opening;
    std::unique_ptr<MidiPorts::Input> input; // under `opening`
    std::atomic<bool> open { false };
    std::atomic<bool> wanted { true }; // false once its list lets go of it: an opening under way closes it again
    bool shownLit = false; // message thread
};

/** A row of the open list: drawn as JUCE draws a row, with the light at its right end. */
class PortLights::RowItem final : public juce::PopupMenu::CustomComponent
{
public:
    RowItem (PortLights& owner, const juce::String& name) : lights (&owner), name (name) { setInterceptsMouseClicks (false, false); }

    void getIdealSize (int& w, int& h) override
    {
        const int standard = lights != nullptr ? lights->getHeight() : 24;
        getLookAndFeel().getIdealPopupMenuItemSize (name, false, standard, w, h);
        w += lightSpace;
    }

    void paint (juce::Graphics& g) override
    {
        // The list sets the tick on its own copy of the item; outside a list, the row chosen is ticked.
        const auto* item = getItem();
        const bool ticked = item != nullptr ? item->isTicked : lights != nullptr && lights->getText() == name;
        const auto area = getLocalBounds();
        if (isItemHighlighted()) // across the light too, as the look-and-feel fills a row
        {
            g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
            g.fillRect (area.reduced (1));
        }
        getLookAndFeel().drawPopupMenuItem (g, area.withTrimmedRight (lightSpace), false, item == nullptr || item->isEnabled,
                                            isItemHighlighted(), ticked, false, name, {}, nullptr, nullptr);
        if (lights != nullptr && lights->hasLight (name))
            paintLight (g, getLocalBounds().removeFromRight (lightSpace).toFloat().withSizeKeepingCentre (lightSize, lightSize),
                        lights->isLit (name));
    }

private:
    juce::Component::SafePointer<PortLights> lights;
    juce::String name;
};

/** The light of the row shown in the closed box. */
class PortLights::ShownLight final : public juce::Component
{
public:
    explicit ShownLight (PortLights& owner) : lights (owner) { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics& g) override
    {
        const auto row = lights.getText();
        if (lights.hasLight (row))
            paintLight (g, getLocalBounds().toFloat().withSizeKeepingCentre (lightSize, lightSize), lights.isLit (row));
    }

private:
    PortLights& lights;
};

PortLights::PortLights() : Keyboard::Selector (juce::String()), shownLight (std::make_unique<ShownLight> (*this))
{
    addAndMakeVisible (*shownLight);
    ++holders;
    startTimer (frameMs);
}

PortLights::~PortLights()
{
    stopTimer();
    for (auto& [name, row] : rows)
        row->wanted = false;
    rows.clear();
    --holders;
}

bool PortLights::anyOpen() { return holders > 0; }

juce::String PortLights::portOf (const juce::String& row) const
{
    for (int i = 0; i < getNumItems(); ++i)
        if (getItemText (i) == row)
            return rowPorts[i].isNotEmpty() ? rowPorts[i] : row;
    return row;
}

void PortLights::refreshLights (const juce::StringArray& ports)
{
    openInputs (setRows (ports));
    shownLight->repaint();
}

void PortLights::refreshLightsLater (const juce::StringArray& ports)
{
    auto unlit = setRows (ports);
    shownLight->repaint();
    if (! unlit.empty())
        worker.run ([unlit = std::move (unlit)] { openInputs (unlit); }, [this] { shownLight->repaint(); });
}

PortLights::Unlit PortLights::setRows (const juce::StringArray& ports)
{
    rowPorts = ports;
    juce::StringArray listed;
    for (int i = 0; i < getNumItems(); ++i)
        listed.add (portOf (getItemText (i)));

    for (auto it = rows.begin(); it != rows.end();)
    {
        if (listed.contains (it->first))
            ++it;
        else
        {
            it->second->wanted = false;
            it = rows.erase (it);
        }
    }

    Unlit unlit;
    for (const auto& name : listed)
    {
        auto& row = rows[name];
        if (row == nullptr)
            row = std::make_shared<Row>();
        if (! row->open)
            unlit.emplace_back (name, row);
    }
    attachRowItems();
    return unlit;
}

void PortLights::openInputs (const Unlit& unlit)
{
    auto& service = MidiPorts::service();
    const auto inputs = service.getInputNames();
    for (const auto& [name, row] : unlit)
    {
        const std::lock_guard<std::mutex> lock (row->opening);
        if (row->wanted && row->input == nullptr && inputs.contains (name))
            if ((row->input = service.openInput (name, row.get())) != nullptr)
            {
                if (! row->wanted) // the chooser closed meanwhile: the editor may want this input
                {
                    row->input.reset();
                    continue;
                }
                row->input->start();
                row->open = true;
            }
    }
}

void PortLights::attachRowItems()
{
    if (auto* menu = getRootMenu())
        for (juce::PopupMenu::MenuItemIterator it (*menu); it.next();)
        {
            auto& item = it.getItem();
            if (item.itemID != 0 && item.customComponent == nullptr)
                item.customComponent = new RowItem (*this, item.text);
        }
}

bool PortLights::hasLight (const juce::String& row) const
{
    const auto it = rows.find (portOf (row));
    return it != rows.end() && it->second->open;
}

bool PortLights::isLit (const juce::String& row) const
{
    return hasLight (row) && recent (rows.find (portOf (row))->second->last);
}

void PortLights::timerCallback()
{
    bool changed = false;
    for (auto& [name, row] : rows)
    {
        const bool lit = row->open && recent (row->last);
        changed = changed || lit != row->shownLit;
        row->shownLit = lit;
    }
    if (! changed)
        return;
    shownLight->repaint();
    if (auto* menu = getRootMenu())
        for (juce::PopupMenu::MenuItemIterator it (*menu); it.next();)
            if (auto* c = it.getItem().customComponent.get(); c != nullptr && c->isShowing())
                c->repaint();
}

void PortLights::resized()
{
    Keyboard::Selector::resized();
    // The light sits between the text and the arrow; the text gives up that much room.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            auto text = label->getBounds();
            shownLight->setBounds (text.removeFromRight (lightSpace));
            label->setBounds (text);
        }
}

void PortLights::paintLight (juce::Graphics& g, juce::Rectangle<float> area, bool on)
{
    g.setColour (on ? juce::Colour (onColour) : juce::Colour (0xff3a3a3a));
    g.fillEllipse (area);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (area, 1.0f);
}
