#include "MappingEditor.h"

#include "midi/DeviceImage.h"

namespace
{
    SteloPlus* editorState()
    {
        return SteloPlus::singletonHolder.get();
    }

    int currentMapMode()
    {
        auto* state = editorState();
        return state != nullptr ? state->getCurrentMap().getCtMode().type : 0;
    }
} // namespace

namespace MappingEditor
{
    void stabilize()
    {
        DeviceImage::stabilise (currentMapMode());
    }

    void resetAndStabilize()
    {
        DeviceImage::loadTemplate (currentMapMode());
        stabilize();
    }

    void chooseMode (CtMode mode)
    {
        if (auto* state = editorState())
            state->setCtMode (mode);

        if (mode.isUserMode())
            stabilize();
        else
            resetAndStabilize();
    }

    void resetCurrentMap()
    {
        auto* state = editorState();
        if (state != nullptr)
            state->getCurrentMap().reset();

        resetAndStabilize();

        // The reset left the "GTR" values in the map whatever the mode, while the image (and so
        // the buttons and the next send) holds the mode's template.
        if (state == nullptr)
            return;
        const auto map = state->getCurrentMap();
        for (int id = 1; id <= CtMap::numControls; ++id)
        {
            auto control = map.getControlById (id);
            if (! control.isValid())
                continue;
            control.setProperty (Tags::chan, Defa::getChan (id), nullptr);
            control.setProperty (Tags::value, Defa::getMsVal (id), nullptr);
        }
    }

    juce::Result loadFile (const juce::File& file)
    {
        auto* state = editorState();
        const auto result = state != nullptr ? state->openFile (file)
                                             : juce::Result::fail ("Could not load mapping data");
        stabilize();
        return result;
    }

    void chooseTriggerMode (int itemId)
    {
        DeviceImage::setTriggerMode (itemId);
    }

    void chooseDeviceStatus (int itemId)
    {
        DeviceImage::setDeviceStatus (itemId);
    }

    bool Snapshot::operator== (const Snapshot& other) const
    {
        return image == other.image && modes.isEquivalentTo (other.modes);
    }

    Snapshot capture()
    {
        Snapshot snapshot;
        if (auto* state = editorState())
            snapshot.modes = state->getModes().createCopy();
        std::copy (curr, curr + imageSize, snapshot.image.begin());
        return snapshot;
    }

    void restore (const Snapshot& snapshot)
    {
        if (auto* state = editorState(); state != nullptr && snapshot.modes.isValid())
            state->restoreModes (snapshot.modes);

        std::uint8_t bytes[imageSize];
        std::copy (snapshot.image.begin(), snapshot.image.end(), bytes);
        DeviceImage::assign (bytes);
    }
} // namespace MappingEditor
