/*
 * Builds the mapping message for a mode from the current image, and checks whether given bytes
 * form a valid one. Both rely on the layout in ImageOffset. The check expects the message type
 * that typeForMode() gives, which follows the same rule as DeviceImage::stabilise(), so the two
 * must stay in step.
 */
#include "Messages.h"

#include "DeviceImage.h"
#include "NamingTables.h"

#include <LumoBuildConfig.h>

#include <cstring>

namespace Messages
{
    juce::MidiMessage makeStart (int mode)
    {
        // Works on a copy, so the image keeps its own mode number. The type byte is copied
        // unchanged and passes checkMapping() only if it suits the mode given here.
        std::uint8_t bytes[imageSize];
        std::memcpy (bytes, curr, sizeof (bytes));
        bytes[ImageOffset::modeNumber] = (std::uint8_t) mode;
        return juce::MidiMessage (bytes, imageSize, 0.0);
    }

    int typeForMode (int mode)
    {
        if (mode < 0 || mode > 6)
            return -1;
        return mode > 3 ? valOfSele[mode - 4] : arr0ForMoid[mode][ImageOffset::messageType];
    }

    juce::Result checkMapping (const std::uint8_t* data, int size)
    {
        auto fail = [] (const juce::String& why) { return juce::Result::fail (why); };
        auto hex = [] (int b) { return "0x" + juce::String::toHexString (b).paddedLeft ('0', 2).toUpperCase(); };

        // The size comes first because every later test indexes the data without checking bounds.
        if (size != imageSize)
            return fail ("a message of " + juce::String (size) + " bytes, not " + juce::String (imageSize));
        if (data[0] != 0xF0 || data[imageSize - 1] != 0xF7)
            return fail ("not a System Exclusive message");
        if (data[ImageOffset::manufacturer] != LumoBuild::manufacturerId)
            return fail ("manufacturer identifier " + hex (data[ImageOffset::manufacturer]) + ", not "
                         + hex (LumoBuild::manufacturerId));
        // Bytes between the frame bytes must be 7-bit. This also limits the button values to
        // 0-127, so they need no test of their own.
        for (int i = 1; i < imageSize - 1; ++i)
            if (data[i] >= 0x80)
                return fail ("byte " + juce::String (i) + " is " + hex (data[i]) + ", above 0x7F");
        if (data[2] != 0x03 || data[3] != 0x00 || data[4] != 0x4E || data[5] != 0x4E)
            return fail ("not a K-Dorn mapping message");

        const int mode = data[ImageOffset::modeNumber];
        if (mode > 6)
            return fail ("mode number " + juce::String (mode));
        for (int s = 0; s < 8; ++s)
            if (data[ImageOffset::channels + s] > 15)
                return fail ("channel byte " + juce::String (data[ImageOffset::channels + s]) + " for button "
                             + juce::String (s + 1));
        // Mode 0 needs type 11 and mode 1 needs type 9. The mode was limited to 0-6 above, so
        // typeForMode() cannot return -1 here.
        if (data[ImageOffset::messageType] != typeForMode (mode))
            return fail ("message type " + juce::String (data[ImageOffset::messageType]) + " for mode number "
                         + juce::String (mode));
        if (data[ImageOffset::triggerMode] != 0 && data[ImageOffset::triggerMode] != triggerModeToggle)
            return fail ("trigger mode " + hex (data[ImageOffset::triggerMode]));
        if (data[ImageOffset::deviceStatus] > 1)
            return fail ("device status " + juce::String (data[ImageOffset::deviceStatus]));
        // Covers everything between the device status at 24 and the end byte at 39, except the
        // mode number at 29.
        for (int i = 25; i <= 38; ++i)
            if (i != ImageOffset::modeNumber && data[i] != 0)
                return fail ("reserved byte " + juce::String (i) + " is " + hex (data[i]));
        return juce::Result::ok();
    }
} // namespace Messages
