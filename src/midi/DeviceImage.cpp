/*
 * Holds the single 40-byte mapping message being edited, along with the fixed templates it can be
 * loaded from. Control ids are turned into slots by slotFor(), and the getters and setters use the
 * byte at that slot. Changing mode first copies the mode's template and then writes the mode
 * number and message type. The buffer is global and has no lock, so it must not be edited from two
 * threads at once.
 */
#include "DeviceImage.h"

#include "NamingTables.h"

#include <LumoBuildConfig.h>

#include <algorithm>
#include <array>

namespace
{
    struct ImageBytes
    {
        std::uint8_t bytes[imageSize] {};
    };

    constexpr ImageBytes makeImage (std::uint8_t type, std::array<std::uint8_t, 8> values, std::uint8_t mode)
    {
        // Bytes not set below stay zero, which includes the channel bytes: every button starts on
        // channel 1. The fixed bytes 2 to 5 are also tested by Messages::checkMapping(), so both
        // places must change together.
        ImageBytes image {};
        auto* b = image.bytes;
        b[0] = 0xF0;
        b[ImageOffset::manufacturer] = LumoBuild::manufacturerId;
        b[2] = 0x03;
        b[3] = 0x00;
        b[4] = 0x4E;
        b[5] = 0x4E;
        for (int s = 0; s < 8; ++s)
            b[ImageOffset::values + s] = values[(size_t) s];
        b[ImageOffset::messageType] = type;
        b[ImageOffset::modeNumber] = mode;
        b[39] = 0xF7;
        return image;
    }

    constexpr ImageBytes initialImage = makeImage (11, { 0, 0, 0, 0, 0, 0, 0, 0 }, 0);
    constexpr ImageBytes gtrImage = makeImage (11, { 23, 24, 20, 21, 16, 17, 18, 19 }, 0);
    constexpr ImageBytes liveImage = makeImage (9, { 40, 41, 42, 43, 44, 45, 46, 47 }, 1);
    constexpr ImageBytes logicImage = makeImage (9, { 89, 88, 86, 95, 91, 92, 93, 94 }, 2);
    constexpr ImageBytes samplitudeImage = makeImage (9, { 78, 89, 86, 95, 91, 92, 93, 94 }, 3);

    // Constant-initialised, so the image is right before any other static initialiser reads it.
    ImageBytes currentImage = initialImage;

    bool validMode (int mode) { return mode >= 0 && mode < 7; }
} // namespace

// A reference to the array rather than a pointer, so that sizeof (curr) is 40. It is bound to this
// storage for good; loading copies bytes in and never redirects it.
std::uint8_t (&curr)[imageSize] = currentImage.bytes;

const std::uint8_t (&gtr0)[imageSize] = gtrImage.bytes;
const std::uint8_t (&lv0)[imageSize] = liveImage.bytes;
const std::uint8_t (&lg0)[imageSize] = logicImage.bytes;
const std::uint8_t (&sp0)[imageSize] = samplitudeImage.bytes;

const int aids[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };

// Modes 4 to 6 have no template of their own. Their entries point at the live image, which
// loadTemplate() recognises and leaves as it is.
const std::uint8_t* const arr0ForMoid[7] = { gtrImage.bytes, liveImage.bytes, logicImage.bytes, samplitudeImage.bytes,
                                             currentImage.bytes, currentImage.bytes, currentImage.bytes };

const int modIdForSel[7] = { 0, 1, 2, 3, 4, 5, 6 };

const char triggerModes[2][10] = { "Trigger", "Toggle" };
const char deviceStatus[2][10] = { "Master", "Slave" };

namespace Defa
{
    int getChan (int controlId)
    {
        const int slot = DeviceImage::slotFor (controlId);
        if (slot < 0)
            return 1;
        // Channels are stored from 0, so a byte of 9 reads as channel 10. The mask keeps the
        // result within 1-16 whatever the byte holds.
        return (curr[ImageOffset::channels + slot] & 0x0F) + 1;
    }

    int getMsVal (int controlId)
    {
        const int slot = DeviceImage::slotFor (controlId);
        return slot < 0 ? 0 : curr[ImageOffset::values + slot];
    }

    int factoryValue (int, int controlId) { return getMsVal (controlId); }

    int getMsgType (int) { return curr[ImageOffset::messageType]; }

    int kindForCid (int controlId) { return controlId >= 1 && controlId <= 8 ? 0 : -1; }
} // namespace Defa

namespace DeviceImage
{
    int slotFor (int controlId)
    {
        return controlId >= 1 && controlId <= 8 ? aids[controlId - 1] : -1;
    }

    void restoreInitial()
    {
        currentImage = initialImage;
    }

    void loadDefaults()
    {
        std::copy (arr0ForMoid[0], arr0ForMoid[0] + imageSize, curr);
    }

    void loadTemplate (int mode)
    {
        if (! validMode (mode))
            return;

        const auto* source = arr0ForMoid[mode];
        if (source == curr)
            return;

        // The templates' channel bytes are zero, so this also puts all eight buttons back on
        // channel 1.
        for (int i = 0; i < imageSize; ++i)
            if (i != ImageOffset::triggerMode && i != ImageOffset::deviceStatus)
                curr[i] = source[i];
    }

    void stabilise (int mode)
    {
        if (! validMode (mode))
            return;

        curr[ImageOffset::modeNumber] = (std::uint8_t) mode;
        // A user mode takes its type from valOfSele, mode 5 from entry 1, because its template
        // entry is the image itself and would only return the type already there. Mode 1 gets 9
        // from its template.
        curr[ImageOffset::messageType] = (std::uint8_t) (mode > 3 ? valOfSele[mode - 4]
                                                                  : arr0ForMoid[mode][ImageOffset::messageType]);
    }

    void setChan (int controlId, int channel)
    {
        const int slot = slotFor (controlId);
        // Channel 10 is stored as 9. Nothing is clamped, so the caller keeps the channel within
        // 1-16.
        if (slot >= 0)
            curr[ImageOffset::channels + slot] = (std::uint8_t) (channel - 1);
    }

    void setValue (int controlId, int value)
    {
        const int slot = slotFor (controlId);
        if (slot >= 0)
            curr[ImageOffset::values + slot] = (std::uint8_t) value;
    }

    void setTriggerMode (int itemId)
    {
        curr[ImageOffset::triggerMode] = itemId == 1 ? 0 : triggerModeToggle;
    }

    void setDeviceStatus (int itemId)
    {
        curr[ImageOffset::deviceStatus] = (std::uint8_t) (itemId - 1);
    }

    // For modes 4 to 6 the load does nothing and only the second step has an effect. A mode
    // outside 0-6 changes nothing in either.
    void selectMode (int mode)
    {
        loadTemplate (mode);
        stabilise (mode);
    }

    void assign (const std::uint8_t (&bytes)[imageSize])
    {
        std::copy (bytes, bytes + imageSize, curr);
    }
} // namespace DeviceImage
