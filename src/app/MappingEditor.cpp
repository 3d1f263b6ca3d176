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
        if (auto* state = editorState())
            state->getCurrentMap().reset();

        resetAndStabilize();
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
} // namespace MappingEditor
