// The wizard's questions as the panel asks them: its choosers in modal dialogs, its boxes and
// its file chooser through the prompts.

#include "FirmwareUpgradeComponent.h"

#include "widgets/PortChooser.h"
#include "FirmwareSelectComponent.h"
#include "ProductSelectComponent.h"
#include "upgrade/Product.h"
#include "language/Language.h"
#include "dialogs/Prompts.h"

namespace zelko
{
    namespace
    {
        const char* const chooseDeviceTitle = "Choose Your Zelko Device";
        const char* const chooseProductTitle = "Choose Your Zelko Product";

    } // namespace

    bool FirmwareUpgradeComponent::isValidFmwName (juce::String name, unsigned int id)
    {
        return Product::isFirmwareName (name, (int) id);
    }

    int FirmwareUpgradeComponent::runChooser (juce::Component& chooser, const juce::String& title)
    {
        return Prompts::showModalDialog (chooser, Language::message (title), this);
    }

    std::optional<juce::String> FirmwareUpgradeComponent::choosePort (const UpgradeWizard::PortOffer& offer)
    {
        DeviceSelectComponent::Offer shown;
        shown.appeared = offer.appeared;
        shown.productName = offer.productName;
        shown.preferred = offer.preferred;
        DeviceSelectComponent chooser (shown);
        if (runChooser (chooser, chooseDeviceTitle) != 1)
            return std::nullopt;
        return chooser.deviceName;
    }

    std::optional<int> FirmwareUpgradeComponent::chooseProduct (int preselected)
    {
        ProductSelectComponent chooser (preselected);
        if (runChooser (chooser, chooseProductTitle) != 1)
            return std::nullopt;
        return chooser.getProductId();
    }

    std::optional<UpgradeWizard::FirmwareChoice> FirmwareUpgradeComponent::chooseFirmware (const juce::ValueTree& firmwares)
    {
        FirmwareSelectComponent chooser (firmwares);
        if (runChooser (chooser, "Firmware Version") != 1)
            return std::nullopt;
        return UpgradeWizard::FirmwareChoice { chooser.getDownloadUrl(), chooser.getSha256() };
    }

    std::optional<juce::File> FirmwareUpgradeComponent::chooseFirmwareFile (const juce::File& previous)
    {
        return Prompts::get().chooseFileToOpen (TRANS ("Choose The Firmware File"), "*.bin", previous);
    }

    void FirmwareUpgradeComponent::showBox (UpgradeWizard::Box kind, const juce::String& title, const juce::String& text)
    {
        const auto icon = kind == UpgradeWizard::Box::info      ? juce::MessageBoxIconType::InfoIcon
                          : kind == UpgradeWizard::Box::warning ? juce::MessageBoxIconType::WarningIcon
                                                                : juce::MessageBoxIconType::NoIcon;
        Prompts::get().showMessageModal (icon, title, text);
    }

    bool FirmwareUpgradeComponent::askOkCancel (const juce::String& title, const juce::String& text)
    {
        return Prompts::get().showOkCancel (juce::MessageBoxIconType::InfoIcon, title, text);
    }
} // namespace zelko
