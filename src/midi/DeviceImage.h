#pragma once

#include <cstdint>

/** The 40-byte image of the mapping message for the current mode, edited in place. */

inline constexpr int imageSize = 40;

namespace ImageOffset
{
    inline constexpr int manufacturer = 1;
    inline constexpr int channels = 6;
    inline constexpr int values = 14;
    inline constexpr int messageType = 22;
    inline constexpr int triggerMode = 23;
    inline constexpr int deviceStatus = 24;
    inline constexpr int modeNumber = 29;
} // namespace ImageOffset

inline constexpr std::uint8_t triggerModeToggle = 0x55;

extern std::uint8_t (&curr)[imageSize];

/** The image slot of control id c is aids[c - 1]. */
extern const int aids[8];

extern const std::uint8_t (&gtr0)[imageSize];
extern const std::uint8_t (&lv0)[imageSize];
extern const std::uint8_t (&lg0)[imageSize];
extern const std::uint8_t (&sp0)[imageSize];

/** Factory template by mode number; the user modes point at the image itself. */
extern const std::uint8_t* const arr0ForMoid[7];

/** Mode number by item index of the mode selector. */
extern const int modIdForSel[7];

extern const char triggerModes[2][10];
extern const char deviceStatus[2][10];

namespace Defa
{
    /** MIDI channel 1-16 of the control; 1 for an id outside 1-8. */
    int getChan (int controlId);
    /** The control's current value; 0 for an id outside 1-8. */
    int getMsVal (int controlId);
    int factoryValue (int mode, int controlId);
    int getMsgType (int controlId);
    /** Kind 0 ("button") for ids 1-8, -1 otherwise. */
    int kindForCid (int controlId);
} // namespace Defa

/** Every change of the image goes through these, so the editor and the lumo tool share one set of rules. */
namespace DeviceImage
{
    /** The slot of a control id, or -1 when the id has none (outside 1-8). */
    int slotFor (int controlId);

    /** Puts the image back to its initial bytes. */
    void restoreInitial();

    /** Load defaults: all 40 bytes of the "GTR" template, whatever the mode. */
    void loadDefaults();

    /** Load template for a mode: every byte but trigger mode and device status; user modes leave it alone. */
    void loadTemplate (int mode);

    /** Stabilise for a mode: mode number and message type. */
    void stabilise (int mode);

    /** Channel 1-16; ignored for an id without a slot. */
    void setChan (int controlId, int channel);

    /** Value 0-127; ignored for an id without a slot. */
    void setValue (int controlId, int value);

    /** Item id 1 is "Trigger", any other "Toggle". */
    void setTriggerMode (int itemId);

    /** Item id 1 is "Master", 2 "Slave". */
    void setDeviceStatus (int itemId);

    /** Template load followed by stabilise, as a change to a mode does. */
    void selectMode (int mode);

    /** Puts back a copy taken earlier (undo and redo). */
    void assign (const std::uint8_t (&bytes)[imageSize]);
} // namespace DeviceImage
