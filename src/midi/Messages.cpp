#include "Messages.h"

#include "DeviceImage.h"

#include <cstring>

namespace Messages
{
    juce::MidiMessage makeStart (int mode)
    {
        std::uint8_t bytes[imageSize];
        std::memcpy (bytes, curr, sizeof (bytes));
        bytes[ImageOffset::modeNumber] = (std::uint8_t) mode;
        return juce::MidiMessage (bytes, imageSize, 0.0);
    }
} // namespace Messages
