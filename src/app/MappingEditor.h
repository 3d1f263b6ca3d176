#pragma once

#include "SteloPlus.h"

#include "midi/Messages.h"

#include <array>
#include <cstdint>
#include <vector>

/** The editing steps that keep the current map and the device image in step. EditorSession runs
    them as the editor window's and lumo's edits, so both send the same bytes for the same choices. */
namespace MappingEditor
{
    /** Mode number and message type of the current map's mode into the image. */
    void stabilize();

    /** Shows the current mode: its factory template (trigger mode and device status kept), then
        the channels and values its map holds, then stabilize. So the buttons, the next send and the
        map of a mode never part ways, and a mode shown again shows what it was left with. */
    void resetAndStabilize();

    /** A choice in the mode selector: makes the mode current and shows its map. */
    void chooseMode (CtMode mode);

    /** The reset key: the factory template of the current mode into the image (trigger mode and
        device status back to "Trigger" and "Master"), and the channels and values the image then
        holds into the current map, so the map stores what the buttons show and Send Data sends. */
    void resetCurrentMap();

    /** Trigger-mode selector: item id 1 "Trigger", 2 "Toggle". */
    void chooseTriggerMode (int itemId);

    /** Device-status selector: item id 1 "Master", 2 "Slave". */
    void chooseDeviceStatus (int itemId);

    /** One control (1-8) of the current mode: its channel (1-16) or value, map and image. */
    void setChannel (int controlId, int channel);
    void setValue (int controlId, int value);

    /** Every button of the current mode to one channel (1-16), map and image. */
    void setChannelForAll (int channel);

    /** What "Send Data" sends for a mode: for the current mode the image, for another the same
        bytes built from its map (its message type and mode number, the image's trigger mode and
        device status). */
    MappingMessage messageFor (CtMode mode);

    /** The modes in sending order: mode order with the current mode last, so that a device that
        takes them all ends in the mode the editor shows. */
    std::vector<CtMode> sendingOrder();

    /** The messages of the current mode only, or of all seven in sending order. */
    std::vector<MappingMessage> messagesToSend (bool allModes);

    /** Takes checked mapping messages (Messages::checkMapping) into the maps of their modes; the
        mode of the last one becomes current with all its bytes in the image. */
    void takeMessages (const std::vector<MappingMessage>& messages);

    /** Everything an edit can change: the maps of all modes with the current mode, and the image. */
    struct Snapshot
    {
        juce::ValueTree modes;
        std::array<std::uint8_t, 40> image {};

        bool operator== (const Snapshot& other) const;
        bool operator!= (const Snapshot& other) const { return ! operator== (other); }
    };

    /** A deep copy of the editor state's maps and of the image. */
    Snapshot capture();

    /** Puts maps, current mode and image back as they were captured. */
    void restore (const Snapshot& snapshot);
} // namespace MappingEditor
