#include "UpgradeFlow.h"

#include "Product.h"
#include "UpgradeHistory.h"
#include "ports/PortNames.h"

namespace zelko::UpgradeFlow
{
    juce::String Text::selectTheBootLoader()
    {
        return "Please select the unit \"" + juce::String (PortNames::bootLoader) + "\"";
    }

    juce::String Text::couldNotOpen (const juce::String& port)
    {
        return "Could not open the selected MIDI input device: " + port;
    }

    juce::String Text::noBootLoaderAppeared (int waitedMs)
    {
        return "No \"" + juce::String (PortNames::bootLoader) + "\" ports appeared within " + juce::String (waitedMs / 1000)
               + " seconds";
    }

    juce::String Text::deviceDoesNotExist (const juce::String& port)
    {
        return port + ": device does not exist";
    }

    juce::String Text::couldNotOpenDevice (const juce::String& port)
    {
        return port + ": could not open device";
    }

    juce::String Text::anotherUnits (const juce::String& port)
    {
        return "\"" + port + "\" was in its boot loader before the request: it belongs to another unit";
    }

    juce::String Text::severalBootLoaders (const juce::StringArray& ports)
    {
        juce::StringArray quoted;
        for (const auto& p : ports)
            quoted.add ("\"" + p + "\"");
        return "Several boot loaders appeared after the request (" + quoted.joinIntoString (", ") + "): cannot tell which is the device's";
    }

    juce::String Text::pidIsNotTheProduct (int pid, const juce::String& port, int productOnPort)
    {
        return "--pid " + juce::String (pid) + " is not the product on \"" + port + "\" (" + juce::String (productOnPort) + ", "
               + Product::getName (productOnPort) + "); --force writes anyway";
    }

    juce::String Text::notAnImageFor (const juce::File& image, int productId)
    {
        return juce::String (notMatchingFirmware) + " (" + image.getFileName() + " is not an image for "
               + Product::getName (Product::validPID (productId) ? productId : (int) Product::Unknown) + "; --force writes anyway)";
    }

    int productOnPort (const juce::String& portName)
    {
        return Product::fromDeviceName (portName);
    }

    DevicePort judgeDevicePort (const juce::String& portName)
    {
        DevicePort port;
        port.productId = productOnPort (portName);
        if (port.productId != Product::Unknown)
            port.kind = DevicePort::Kind::product;
        else
        {
            port.kind = PortNames::isBootLoaderChoice (portName) ? DevicePort::Kind::stuckUnit : DevicePort::Kind::notUpgradeable;
            port.whyNot = whyNotUpgradeable (portName);
        }
        return port;
    }

    std::optional<int> stuckUnitProduct (std::optional<int> named, const juce::File& history)
    {
        return named ? named : productLeftUnfinished (history);
    }

    juce::String whyNotUpgradeable (const juce::String& portName)
    {
        return PortNames::isBootLoaderChoice (portName) ? Text::alreadyInUpgradeMode : Text::notUpgradeable;
    }

    bool isFirmwareFileFor (const juce::File& file, int productId)
    {
        // Judges the name alone; the contents are not read. "K_Dorn_1.bin" becomes "k_dorn_1",
        // which fits K-Dorn's "*k_dorn_*".
        return Product::isFirmwareName (file.getFileNameWithoutExtension().toLowerCase().trim(), productId);
    }

    juce::String timeLeft (std::uint64_t sent, std::uint64_t total, double seconds)
    {
        // Zero sent would divide by zero, and sent above total would wrap the unsigned subtraction
        // into a huge time.
        if (sent == 0 || seconds <= 0 || sent > total)
            return {};
        // Assumes the average speed so far: 250 of 1000 bytes in 10 s leaves 750 * 10 / 250 = 30,
        // shown as "0:30 left".
        const int left = juce::roundToInt ((double) (total - sent) * seconds / (double) sent);
        return juce::String (left / 60) + ":" + juce::String (left % 60).paddedLeft ('0', 2) + " left";
    }

    juce::String Text::lastUpgradeDidNotFinish (int productId)
    {
        return "The last upgrade of a " + Product::getName (productId) + " did not finish. Upgrade it now?";
    }

    juce::String Text::disconnectedDuringUpgrade (int productId)
    {
        return Product::getName (productId) + " was disconnected during the upgrade, and its firmware is incomplete. "
               "Plug it in again (it starts in firmware upgrade mode) and upgrade it once more.";
    }

    std::optional<int> productLeftUnfinished (const juce::File& history)
    {
        // One without a product (test mode's Unknown) says nothing of what the unit is.
        const auto unfinished = UpgradeHistory::read (history).unfinished;
        // The list is in order of opening, so going backwards finds the latest. With 81 and then
        // 2000 unfinished, the answer is 81.
        for (auto it = unfinished.rbegin(); it != unfinished.rend(); ++it)
            if (Product::validPID (it->productId))
                return it->productId;
        // Also the answer when there is no history file yet.
        return std::nullopt;
    }
} // namespace zelko::UpgradeFlow
