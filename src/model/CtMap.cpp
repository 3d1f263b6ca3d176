/*
 * Builds and resets a controller map kept as a value tree, with the mode and name on the root and
 * a list of controls below it. The building constructor lays the tree out for mode 0, then writes
 * the wanted mode, and sets the defaults last, because setDefaultValues reads the mode back from
 * the tree.
 */
#include "CtMap.h"

#include "midi/DeviceImage.h"

CtMap::CtMap (CtMode mode) : tree (Tags::map)
{
    addMissingProperties();
    tree.setProperty (Tags::mode, CtMode::slugForType (mode.type), nullptr);
    tree.setProperty (Tags::name, CtMode::nameForType (mode.type), nullptr);
    setDefaultValues();
}

CtMap::CtMap (const juce::ValueTree& t) : tree (t) {}

CtMode CtMap::getCtMode() const
{
    return CtMode (tree.getProperty (Tags::mode).toString());
}

// Positions count from 0 and ids from 1, so a new map holds id 3 at position 2. A missing position
// gives an invalid tree.
juce::ValueTree CtMap::getControl (int position) const
{
    return tree.getChildWithName (Tags::controls).getChild (position);
}

juce::ValueTree CtMap::getControlById (int controlId) const
{
    return tree.getChildWithName (Tags::controls).getChildWithProperty (Tags::id, controlId);
}

void CtMap::reset()
{
    setDefaultValues();
}

void CtMap::addMissingProperties()
{
    tree.setProperty (Tags::mode, CtMode::slugForType (0), nullptr);
    tree.setProperty (Tags::name, CtMode::nameForType (0), nullptr);

    auto controls = tree.getChildWithName (Tags::controls);
    if (! controls.isValid())
    {
        controls = juce::ValueTree (Tags::controls);
        tree.appendChild (controls, nullptr);
    }
    // Old controls are dropped, so the loop below leaves exactly ids 1 to 8.
    controls.removeAllChildren (nullptr);

    for (int p = 0; p < numControls; ++p)
    {
        juce::ValueTree control (Tags::control);
        control.setProperty (Tags::id, p + 1, nullptr);
        control.setProperty (Tags::kind, CtKind::slugForType (Defa::kindForCid (p + 1)), nullptr);
        control.setProperty (Tags::chan, 1, nullptr);
        control.setProperty (Tags::value, 0, nullptr);
        controls.addChild (control, p, nullptr);
    }
}

// Rewrites channel and value only; each control keeps its id and kind.
void CtMap::setDefaultValues()
{
    const auto mode = getCtMode();
    DeviceImage::loadDefaults();

    for (int p = 0; p < numControls; ++p)
    {
        auto control = getControl (p);
        if (! control.isValid())
            continue;

        // An id outside 1-8 has no slot; Defa gives it channel 1 and value 0.
        const int id = control.getProperty (Tags::id);
        control.setProperty (Tags::chan, Defa::getChan (id), nullptr);
        control.setProperty (Tags::value, Defa::factoryValue (mode.type, id), nullptr);
    }
}
