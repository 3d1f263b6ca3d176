/*
 * Keeps two stores in step: the map trees in the SteloPlus singleton, one per mode, and the single
 * device image behind curr, which stands for the current mode. Edits to channels and values go to
 * both, while trigger mode and device status are written to the image alone. messageFor builds the
 * bytes to send from these stores, and takeMessages spreads received bytes back over them. capture
 * and restore copy both together, so an edit can be put back whole and the tree writes here pass
 * no undo manager.
 */
#include "MappingEditor.h"

#include "midi/DeviceImage.h"

namespace
{
    SteloPlus* editorState()
    {
        return SteloPlus::singletonHolder.get();
    }

    // Falls back to mode 0 when there is no editor state, so the image functions always get a mode
    // number.
    int currentMapMode()
    {
        auto* state = editorState();
        return state != nullptr ? state->getCurrentMap().getCtMode().type : 0;
    }

    // Gives a map around an invalid tree when there is no state or no child carries the mode's
    // slug.
    CtMap mapOf (CtMode mode)
    {
        auto* state = editorState();
        return CtMap (state != nullptr ? state->getModes().getChildWithProperty (Tags::mode, mode.slug())
                                       : juce::ValueTree());
    }

    /** The channels and values of the current map into the image. */
    void showCurrentMap()
    {
        auto* state = editorState();
        if (state == nullptr)
            return;
        const auto map = state->getCurrentMap();
        for (int id = 1; id <= CtMap::numControls; ++id)
        {
            const auto control = map.getControlById (id);
            // A control absent from the map keeps the channel and value the image already has.
            if (! control.isValid())
                continue;
            DeviceImage::setChan (id, control.getProperty (Tags::chan, 1));
            DeviceImage::setValue (id, control.getProperty (Tags::value, 0));
        }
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
        // The template has to be loaded before the map is shown: in the other order the factory
        // channels and values would replace the ones the map holds.
        DeviceImage::loadTemplate (currentMapMode());
        showCurrentMap();
        stabilize();
    }

    void chooseMode (CtMode mode)
    {
        if (auto* state = editorState())
            state->setCtMode (mode);
        // Reads the mode back from the state, so it must follow setCtMode; run earlier, it would
        // show the previous mode's map.
        resetAndStabilize();
    }

    void resetCurrentMap()
    {
        auto* state = editorState();
        if (state != nullptr)
            state->getCurrentMap().reset();

        DeviceImage::loadTemplate (currentMapMode());
        stabilize();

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

    void chooseTriggerMode (int itemId)
    {
        DeviceImage::setTriggerMode (itemId);
    }

    void chooseDeviceStatus (int itemId)
    {
        DeviceImage::setDeviceStatus (itemId);
    }

    void setChannel (int controlId, int channel)
    {
        if (auto* state = editorState())
            state->getCurrentMap().getControlById (controlId).setProperty (Tags::chan, channel, nullptr);
        DeviceImage::setChan (controlId, channel);
    }

    void setValue (int controlId, int value)
    {
        if (auto* state = editorState())
            state->getCurrentMap().getControlById (controlId).setProperty (Tags::value, value, nullptr);
        DeviceImage::setValue (controlId, value);
    }

    void setChannelForAll (int channel)
    {
        auto* state = editorState();
        const auto map = state != nullptr ? state->getCurrentMap() : CtMap (juce::ValueTree());
        for (int id = 1; id <= CtMap::numControls; ++id)
        {
            DeviceImage::setChan (id, channel);
            map.getControlById (id).setProperty (Tags::chan, channel, nullptr);
        }
    }

    MappingMessage messageFor (CtMode mode)
    {
        MappingMessage bytes;
        // Starting from the whole image carries over the bytes not rewritten below, so another
        // mode's message keeps the current trigger mode and device status.
        std::copy (curr, curr + imageSize, bytes.begin());
        if (mode.type != currentMapMode())
        {
            const auto map = mapOf (mode);
            for (int id = 1; id <= CtMap::numControls; ++id)
            {
                const auto control = map.getControlById (id);
                const int slot = DeviceImage::slotFor (id);
                // Maps count channels from 1, the message from 0: channel 10 is sent as 9, and a
                // control without a channel as 0. The slot, not the id, gives the position within
                // both the channel and the value block.
                bytes[(size_t) (ImageOffset::channels + slot)] = (std::uint8_t) ((int) control.getProperty (Tags::chan, 1) - 1);
                bytes[(size_t) (ImageOffset::values + slot)] = (std::uint8_t) (int) control.getProperty (Tags::value, 0);
            }
            bytes[ImageOffset::messageType] = (std::uint8_t) Messages::typeForMode (mode.type);
        }
        bytes[ImageOffset::modeNumber] = (std::uint8_t) mode.type;
        return bytes;
    }

    // With seven modes and mode 2 current, the order is 0, 1, 3, 4, 5, 6, 2.
    std::vector<CtMode> sendingOrder()
    {
        const int current = currentMapMode();
        std::vector<CtMode> order;
        for (int m = 0; m < CtMode::count; ++m)
            if (m != current)
                order.emplace_back (m);
        order.emplace_back (current);
        return order;
    }

    std::vector<MappingMessage> messagesToSend (bool allModes)
    {
        std::vector<MappingMessage> messages;
        for (const auto mode : allModes ? sendingOrder() : std::vector<CtMode> { currentMapMode() })
            messages.push_back (messageFor (mode));
        return messages;
    }

    void takeMessages (const std::vector<MappingMessage>& messages)
    {
        auto* state = editorState();
        if (state == nullptr || messages.empty())
            return;

        // Only channels and values enter the maps, with the message's channel 0 stored as 1. If
        // two messages name the same mode, the later one wins.
        for (const auto& message : messages)
        {
            const CtMode mode (message[ImageOffset::modeNumber]);
            const auto map = mapOf (mode);
            for (int id = 1; id <= CtMap::numControls; ++id)
            {
                const int slot = DeviceImage::slotFor (id);
                auto control = map.getControlById (id);
                control.setProperty (Tags::chan, message[(size_t) (ImageOffset::channels + slot)] + 1, nullptr);
                control.setProperty (Tags::value, (int) message[(size_t) (ImageOffset::values + slot)], nullptr);
            }
        }

        const auto& last = messages.back();
        // The mode must be current before stabilize runs, because stabilize takes the mode number
        // from the state.
        state->setCtMode (CtMode (last[ImageOffset::modeNumber]));
        std::uint8_t bytes[imageSize];
        std::copy (last.begin(), last.end(), bytes);
        DeviceImage::assign (bytes);
        stabilize();
    }

    // isEquivalentTo compares contents; the == of ValueTree asks whether both refer to the same
    // tree, which a deep copy never does.
    bool Snapshot::operator== (const Snapshot& other) const
    {
        return image == other.image && modes.isEquivalentTo (other.modes);
    }

    Snapshot capture()
    {
        Snapshot snapshot;
        // A ValueTree is a shared handle, so without createCopy later edits would show up in the
        // snapshot. With no state, modes stays invalid and restore puts back the image only.
        if (auto* state = editorState())
            snapshot.modes = state->getModes().createCopy();
        std::copy (curr, curr + imageSize, snapshot.image.begin());
        return snapshot;
    }

    void restore (const Snapshot& snapshot)
    {
        if (auto* state = editorState(); state != nullptr && snapshot.modes.isValid())
            state->restoreModes (snapshot.modes);

        // The image returns byte for byte, trigger mode and device status included, with no
        // template loaded. The copies here and in capture rely on imageSize being the 40 bytes of
        // Snapshot::image.
        std::uint8_t bytes[imageSize];
        std::copy (snapshot.image.begin(), snapshot.image.end(), bytes);
        DeviceImage::assign (bytes);
    }
} // namespace MappingEditor
