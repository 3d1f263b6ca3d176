#pragma once

#include "SteloPlus.h"

#include <array>
#include <cstdint>

/** The editing steps that keep the current map and the device image in step. The editor window
    calls these and then refreshes its widgets; the lumo tool calls the same ones, so both send
    the same bytes for the same choices. */
namespace MappingEditor
{
    /** Mode number and message type of the current map's mode into the image. */
    void stabilize();

    /** The current mode's factory template into the image (trigger mode and device status kept), then stabilize. */
    void resetAndStabilize();

    /** A choice in the mode selector: makes the mode current; user modes keep the image's channels and values. */
    void chooseMode (CtMode mode);

    /** The reset key: the factory template of the current mode into the image (trigger mode and
        device status back to "Trigger" and "Master"), and the channels and values the image then
        holds into the current map, so the map stores what the buttons show and Send Data sends. */
    void resetCurrentMap();

    /** Loads a mapping file and stabilizes, whatever the result (the file's mode becomes current on success). */
    juce::Result loadFile (const juce::File& file);

    /** Trigger-mode selector: item id 1 "Trigger", 2 "Toggle". */
    void chooseTriggerMode (int itemId);

    /** Device-status selector: item id 1 "Master", 2 "Slave". */
    void chooseDeviceStatus (int itemId);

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
