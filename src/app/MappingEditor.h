#pragma once

#include "SteloPlus.h"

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

    /** The reset key: factory channels and values into the current map, then resetAndStabilize. */
    void resetCurrentMap();

    /** Loads a mapping file and stabilizes, whatever the result (the file's mode becomes current on success). */
    juce::Result loadFile (const juce::File& file);

    /** Trigger-mode selector: item id 1 "Trigger", 2 "Toggle". */
    void chooseTriggerMode (int itemId);

    /** Device-status selector: item id 1 "Master", 2 "Slave". */
    void chooseDeviceStatus (int itemId);
} // namespace MappingEditor
