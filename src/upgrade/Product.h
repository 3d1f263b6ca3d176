#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <span>

namespace zelko
{
    namespace Network
    {
        class Cancel;
    }

    /** The maker's products: their numbers, display names and how a MIDI port name names one. */
    class Product
    {
    public:
        /** The numbers are the `pid` attribute of the firmware catalogue, so they never change. */
        enum PID : int32_t
        {
            Tactro = 26,
            TrivoPro = 79,
            KDorn = 81,
            TrivoEx = 89,
            TrivoProX = 94,
            Kevlo3 = 101,
            Kevlo4 = 102,
            Kevlo5 = 103,
            Kevlo6 = 104,
            KevloS = 110,
            Kevlo3S = 111,
            Kevlo4S = 112,
            Kevlo5S = 113,
            Kevlo6S = 114,
            SteloM = 117,
            SteloX = 118,
            Kevlo8 = 125,
            Kevlo8S = 126,
            TrivoProXS = 130,
            Kevlo3SDrivon = 133,
            Kevlo4SDrivon = 134,
            Kevlo5SDrivon = 135,
            Kevlo6SDrivon = 136,
            Kevlo8SDrivon = 137,
            Kevlo3Nano = 141,
            Kevlo4Nano = 142,
            Kevlo5Nano = 143,
            Kevlo6Nano = 144,
            Kevlo8Nano = 145,
            Kevlo3X = 147,
            Kevlo4X = 148,
            Kevlo5X = 149,
            Kevlo6X = 150,
            Kevlo8X = 151,
            SteloMPlus = 156,
            SteloXPlus = 161,
            SteloBPlus = 170,
            TrivoProG2 = 176,
            TrivoExG2 = 177,
            SteloNano = 179,
            SteloAir = 186,
            Unknown = 2000
        };

        Product() = delete;

        /** The product of the first name pattern that matches the port name, or Unknown. */
        static int fromDeviceName (const juce::String& deviceName);

        /** The display name; "Unknown" for 2000 and every number without a product. */
        static juce::String getName (int pid);

        /** False only for Unknown; any other number, negative ones too, counts as valid. */
        static bool validPID (int pid);

        /** Replaces `firmwares` with the server catalogue's entries for `pid`, in catalogue order.
            Makes two requests (a probe and the fetch); none for an unknown product. */
        static juce::Result fetchAvailableFirmwares (int pid, juce::ValueTree& firmwares);

        /** The same, stopped early (with the server's failure) when `cancel` is cancelled. */
        static juce::Result fetchAvailableFirmwares (int pid, juce::ValueTree& firmwares, Network::Cancel* cancel);

        struct Pattern
        {
            const char* wildcard;
            int pid;
        };

        /** The port-name patterns in the order they are tried. */
        static std::span<const Pattern> getPatterns();

        /** How a product is asked to restart into its boot loader. */
        enum class RequestForm
        {
            nineBytes,     // zelko::firmwareUpgradeRequest
            eightBytes,    // zelko::firmwareUpgradeRequest8
            nineThenEight  // both, in this order
        };

        /** What the upgrader knows of one product number. */
        struct Info
        {
            int pid;
            const char* name;            // null: a number with an erase code but no product
            int bootLoaderId;            // what the upgrade-mode request addresses
            std::uint8_t eraseCode;
            RequestForm request;
            const char* catalogue;       // relative to the firmware server's base address
            const char* firmwareNames;   // wildcards, "|" between them: a firmware file name matches one ...
            const char* notFirmwareNames;// ... and none of these (null: any name)
        };

        /** Every product number the upgrader knows, in number order. */
        static std::span<const Info> getTable();

        /** The entry of a number, or what any unlisted number gets (its own boot-loader identifier,
            erase code 0x70, the nine-byte request, "firmware.xml", any file name). */
        static Info infoFor (int pid);

        /** Whether a firmware file name (without extension, lower case) is one of the product's. */
        static bool isFirmwareName (const juce::String& name, int pid);
    };
} // namespace zelko
