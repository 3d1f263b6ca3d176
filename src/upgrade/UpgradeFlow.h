#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

/** The upgrade's policy, for both front ends (the wizard and `lumo firmware flash`): which port
    and which file may be upgraded, and what the user is told when not. The sequence itself runs
    in UpgradeSession. */
namespace zelko::UpgradeFlow
{
    /** What the user reads, as the program has always said it. */
    namespace Text
    {
        inline constexpr const char* alreadyInUpgradeMode =
            "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again.";
        inline constexpr const char* notUpgradeable = "This device is not able to be upgraded by this software.";

        /** Beside alreadyInUpgradeMode, when the history knows what the unit is: "The last upgrade
            of a K-Dorn did not finish. Upgrade it now?" */
        juce::String lastUpgradeDidNotFinish (int productId);
        /** Beside it when the history does not: the user names the product. */
        inline constexpr const char* chooseStuckProduct =
            "If it stays in firmware upgrade mode, its firmware is incomplete. Choose its product and upgrade it now?";

        /** The unit's port left the system's list while its boot loader was being connected, erased
            or written: "K-Dorn was disconnected during the upgrade. ..." with what to do next. */
        juce::String disconnectedDuringUpgrade (int productId);

        inline constexpr const char* firmwareError = "Firmware Error!";
        inline constexpr const char* notMatchingFirmware = "Not the matching firmware!";
        inline constexpr const char* upgraded = "Your firmware has been upgraded!";
        inline constexpr const char* downloadFailed = "Could not download firmware file";

        /** Step 3 asks for a boot-loader port by its name. */
        juce::String selectTheBootLoader();
        juce::String couldNotOpen (const juce::String& port);
        juce::String noBootLoaderAppeared (int waitedMs);
        juce::String deviceDoesNotExist (const juce::String& port);
        juce::String couldNotOpenDevice (const juce::String& port);

        /** A boot-loader port listed before the upgrade-mode request: never written to. */
        juce::String anotherUnits (const juce::String& port);
        /** More than one boot loader appeared after the request: which is the device's is unknown. */
        juce::String severalBootLoaders (const juce::StringArray& ports);

        // The safeguards lumo's --force passes over.
        juce::String pidIsNotTheProduct (int pid, const juce::String& port, int productOnPort);
        juce::String notAnImageFor (const juce::File& image, int productId);
    } // namespace Text

    /** The product on a port the user chose as the device, or Unknown (Product::PID). */
    int productOnPort (const juce::String& portName);

    /** What a port chosen as the device is, for both front ends: a product's, upgraded through
        its upgrade-mode request; a boot loader's, where a unit whose upgrade was cut short stays
        and is upgraded where it is; or neither, and `whyNot` says so. */
    struct DevicePort
    {
        enum class Kind
        {
            product,
            stuckUnit,
            notUpgradeable
        };
        Kind kind = Kind::notUpgradeable;
        int productId = 2000; // Product::Unknown unless a product's
        juce::String whyNot;  // the user's reason, for the two that are not a product's
    };
    DevicePort judgeDevicePort (const juce::String& portName);

    /** The product a unit stuck in its boot loader is upgraded as: the one the user named, else
        the one whose upgrade did not finish; nothing when neither is known (the user must name it). */
    std::optional<int> stuckUnitProduct (std::optional<int> named, const juce::File& history);

    /** Why a port without a known product cannot be upgraded: a boot loader's is one already in
        upgrade mode, anything else no product of the maker's. */
    juce::String whyNotUpgradeable (const juce::String& portName);

    /** The product of a unit stuck in its boot loader, as far as the upgrade history knows it:
        that of the last attempt that did not finish (one of a known product). */
    std::optional<int> productLeftUnfinished (const juce::File& history);

    /** Whether a firmware file is one of the product's, by its name. */
    bool isFirmwareFileFor (const juce::File& file, int productId);

    /** "m:ss left" for `sent` of `total` bytes sent in `seconds`; empty until something was sent. */
    juce::String timeLeft (std::uint64_t sent, std::uint64_t total, double seconds);
} // namespace zelko::UpgradeFlow
