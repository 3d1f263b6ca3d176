#include "MonitorWords.h"

#include "language/Language.h"
#include "midi/DeviceImage.h"
#include "midi/Messages.h"
#include "midi/NamingTables.h"
#include "model/CtMode.h"

#include <LumoBuildConfig.h>

namespace MonitorWords
{
    namespace
    {
        juce::String hexByte (int b)
        {
            return "0x" + juce::String::toHexString (b & 0xFF).paddedLeft ('0', 2).toUpperCase();
        }

        juce::String noteName (int n) { return juce::String (NOTE[n & 0x7F]).trim(); }

        /** The controller's name from the table; empty where the table has none ("--"). */
        juce::String controllerName (int n)
        {
            const juce::String name (CC[n & 0x7F]);
            return name == "--" ? juce::String() : name;
        }

        /** How many bytes a message of this status byte has; 0 for System Exclusive, -1 for none. */
        int lengthOf (std::uint8_t status)
        {
            if (status < 0x80)
                return -1;
            if (status < 0xF0)
                return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
            switch (status)
            {
                case 0xF0: return 0;
                case 0xF1: case 0xF3: return 2;
                case 0xF2: return 3;
                default:   return 1;
            }
        }

        Words malformed (const juce::String& why)
        {
            Words w;
            w.message = Language::tr ("malformed: {why}", { { "{why}", why } });
            w.malformed = true;
            return w;
        }

        juce::String sysexKind (const std::uint8_t* d, int size, bool& isMalformed)
        {
            const auto manufacturer = LumoBuild::manufacturerId;
            const bool ours = size > 3 && d[1] == manufacturer && d[2] == 0x03;
            if (ours && size >= 6 && d[3] == 0x00 && d[4] == 0x4E && d[5] == 0x4E)
            {
                if (const auto checked = Messages::checkMapping (d, size); checked.failed())
                {
                    isMalformed = true;
                    return Language::tr ("a malformed mapping message: {why}", { { "{why}", checked.getErrorMessage() } });
                }
                const auto trigger = Language::tr (d[ImageOffset::triggerMode] != 0 ? "Toggle" : "Trigger", {});
                const auto status = Language::tr (d[ImageOffset::deviceStatus] != 0 ? "Slave" : "Master", {});
                return Language::tr ("a mapping message of mode \"{mode}\" ({trigger}, {status})",
                                     { { "{mode}", CtMode::nameForType (d[ImageOffset::modeNumber]) },
                                       { "{trigger}", trigger }, { "{status}", status } });
            }
            // The upgrade-mode request, in its 8- and 9-byte forms.
            const bool request8 = size == 8 && d[5] == 0x55 && d[6] == 0x7F;
            const bool request9 = size == 9 && d[5] == 0x00 && d[6] == 0x7F && d[7] == 0x7F;
            if (ours && (request8 || request9) && d[3] < 0x80 && d[4] < 0x80)
                return Language::tr ("the upgrade-mode request for boot loader {id}", { { "{id}", juce::String (d[3] * 128 + d[4]) } });
            if (d[1] == 0x7E || d[1] == 0x7F)
                return Language::tr ("a universal message", {});
            return Language::tr ("unknown, manufacturer {id}", { { "{id}", hexByte (d[1]) } });
        }

        Words describeSysex (const std::uint8_t* d, int size)
        {
            if (d[size - 1] != 0xF7)
                return malformed (Language::tr ("System Exclusive of {n} bytes without its end byte F7", { { "{n}", juce::String (size) } }));
            for (int i = 1; i < size - 1; ++i)
                if (d[i] >= 0x80)
                    return malformed (Language::tr ("System Exclusive with byte {i} {value}, above 0x7F",
                                                    { { "{i}", juce::String (i) }, { "{value}", hexByte (d[i]) } }));
            Words w;
            w.sysexLength = size;
            w.message = Language::tr ("System Exclusive, {n} bytes", { { "{n}", juce::String (size) } });
            if (size < 3)
                w.sysexKind = Language::tr ("empty", {});
            else
                w.sysexKind = sysexKind (d, size, w.malformed);
            return w;
        }
    } // namespace

    juce::String hex (const std::uint8_t* data, int size)
    {
        juce::String text;
        text.preallocateBytes ((size_t) juce::jmax (0, size) * 3);
        for (int i = 0; i < size; ++i)
            text << (i > 0 ? " " : "") << juce::String::toHexString (data[i]).paddedLeft ('0', 2).toUpperCase();
        return text;
    }

    juce::String pressInWords (const Presses::Sent& s)
    {
        const auto* text = s.type == 9 ? "Note {number} on channel {channel}"
                         : s.type == 11 ? "CC {number} on channel {channel}"
                                        : "Program {number} on channel {channel}";
        return Language::tr (text, { { "{number}", juce::String (s.number) }, { "{channel}", juce::String (s.channel) } });
    }

    Words describe (const std::uint8_t* d, int size, const Presses::Assignment* shown)
    {
        if (d == nullptr || size <= 0)
            return malformed (Language::tr ("an empty message", {}));
        const int expected = lengthOf (d[0]);
        if (expected < 0)
            return malformed (Language::tr ("no status byte, {bytes}", { { "{bytes}", hex (d, juce::jmin (size, 16)) } }));
        if (expected == 0)
            return describeSysex (d, size);
        if (size != expected)
            return malformed (Language::tr ("{n} bytes after status {status}, which takes {m}",
                                            { { "{n}", juce::String (size) }, { "{status}", hexByte (d[0]) },
                                              { "{m}", juce::String (expected) } }));
        for (int i = 1; i < size; ++i)
            if (d[i] >= 0x80)
                return malformed (Language::tr ("data byte {i} is {value}, above 0x7F",
                                                { { "{i}", juce::String (i) }, { "{value}", hexByte (d[i]) } }));

        Words w;
        const juce::String channel ((d[0] & 0x0F) + 1);
        const int a = size > 1 ? d[1] : 0, b = size > 2 ? d[2] : 0;
        const juce::String first (a), second (b);
        int type = 0; // what a button of this type would send
        switch (d[0] & 0xF0)
        {
            case 0x80:
                w.message = Language::tr ("Note Off {note} ({name}), velocity {velocity}, channel {channel}",
                                          { { "{note}", first }, { "{name}", noteName (a) }, { "{velocity}", second }, { "{channel}", channel } });
                type = 9;
                break;
            case 0x90:
                w.message = Language::tr (b > 0 ? "Note On {note} ({name}), velocity {velocity}, channel {channel}"
                                                : "Note On {note} ({name}), velocity 0 (a release), channel {channel}",
                                          { { "{note}", first }, { "{name}", noteName (a) }, { "{velocity}", second }, { "{channel}", channel } });
                type = 9;
                break;
            case 0xA0:
                w.message = Language::tr ("Key Pressure {note} ({name}), pressure {value}, channel {channel}",
                                          { { "{note}", first }, { "{name}", noteName (a) }, { "{value}", second }, { "{channel}", channel } });
                break;
            case 0xB0:
            {
                const auto name = controllerName (a);
                w.message = Language::tr (name.isEmpty() ? "CC {number}, value {value}, channel {channel}"
                                                         : "CC {number} ({name}), value {value}, channel {channel}",
                                          { { "{number}", first }, { "{name}", name }, { "{value}", second }, { "{channel}", channel } });
                type = 11;
                break;
            }
            case 0xC0:
                w.message = Language::tr ("Program {number}, channel {channel}", { { "{number}", first }, { "{channel}", channel } });
                type = 12;
                break;
            case 0xD0:
                w.message = Language::tr ("Channel Pressure {value}, channel {channel}", { { "{value}", first }, { "{channel}", channel } });
                break;
            case 0xE0:
                w.message = Language::tr ("Pitch Bend {value}, channel {channel}",
                                          { { "{value}", juce::String (a + b * 128 - 8192) }, { "{channel}", channel } });
                break;
            default:
            {
                switch (d[0])
                {
                    case 0xF1: w.message = Language::tr ("Time Code Quarter Frame {value}", { { "{value}", first } }); break;
                    case 0xF2: w.message = Language::tr ("Song Position {value}", { { "{value}", juce::String (a + b * 128) } }); break;
                    case 0xF3: w.message = Language::tr ("Song Select {value}", { { "{value}", first } }); break;
                    case 0xF6: w.message = Language::tr ("Tune Request", {}); break;
                    case 0xF7: return malformed (Language::tr ("an end of System Exclusive alone", {}));
                    case 0xF8: w.message = Language::tr ("Clock", {}); break;
                    case 0xFA: w.message = Language::tr ("Start", {}); break;
                    case 0xFB: w.message = Language::tr ("Continue", {}); break;
                    case 0xFC: w.message = Language::tr ("Stop", {}); break;
                    case 0xFE: w.message = Language::tr ("Active Sensing", {}); break;
                    case 0xFF: w.message = Language::tr ("System Reset", {}); break;
                    default:   w.message = Language::tr ("undefined status {status}", { { "{status}", hexByte (d[0]) } }); break;
                }
                break;
            }
        }
        if (shown != nullptr && type != 0)
            w.button = Presses::buttonSending ({ type, (d[0] & 0x0F) + 1, a }, *shown);
        return w;
    }

    juce::String PacketAssembler::take (const std::uint8_t* d, int size)
    {
        // A packet is nothing but nibble notes from its first byte to its checksum; anything
        // else between them breaks it.
        const bool nibble = size == 3 && d[0] == 0x9F && d[1] < 16 && d[2] < 16;
        if (! nibble)
        {
            bytes.clear();
            return {};
        }
        const auto byte = (std::uint8_t) (d[1] << 4 | d[2]);
        bytes.push_back (byte);

        // Ten 0x55, the manufacturer, 03 00 49, the command.
        const size_t n = bytes.size();
        auto expect = [&] (size_t at, std::uint8_t value) { return n <= at || bytes[at] == value; };
        bool fits = true;
        for (size_t i = 0; i < 10; ++i)
            fits = fits && expect (i, 0x55);
        fits = fits && expect (10, LumoBuild::manufacturerId) && expect (11, 0x03) && expect (12, 0x00) && expect (13, 0x49);
        if (! fits)
        {
            // Start again from the last run of 0x55 bytes, which may be a packet's beginning.
            size_t keep = 0;
            while (keep < n && keep < 10 && bytes[n - 1 - keep] == 0x55)
                ++keep;
            bytes.erase (bytes.begin(), bytes.end() - (std::ptrdiff_t) keep);
            return {};
        }
        if (n < 15)
            return {};
        const int command = bytes[14];
        const size_t length = command == 0x01 ? 530 : 17;
        if (n < length)
            return {};

        std::uint8_t sum = 0;
        for (size_t i = 0; i + 1 < length; ++i)
            sum = (std::uint8_t) (sum + bytes[i]);
        const bool good = sum == bytes[length - 1];
        juce::String what;
        switch (command)
        {
            case 0x7F: what = Language::tr ("the connect command", {}); break;
            case 0x00: what = Language::tr ("the erase command", {}); break;
            case 0x01: what = Language::tr ("block {block} to write", { { "{block}", juce::String (bytes[15]) } }); break;
            case 0x02: what = Language::tr ("the reset command", {}); break;
            default:   what = Language::tr ("command {command}", { { "{command}", hexByte (command) } }); break;
        }
        bytes.clear();
        return Language::tr (good ? "a boot-loader packet: {what}, {n} bytes" : "a boot-loader packet: {what}, {n} bytes, its checksum wrong",
                             { { "{what}", what }, { "{n}", juce::String ((int) length) } });
    }
} // namespace MonitorWords
