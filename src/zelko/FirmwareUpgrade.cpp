#include "FirmwareUpgrade.h"

#include "FirmwareUpgradeComponent.h"
#include "FirmwareUpgradeHandler.h"
#include "dialogs/Prompts.h"

namespace zelko
{
    bool bTest = false;

    int FirmwareUpgrade::runWizardDialogModal (int productId, juce::Component* parent, bool showWarning, bool useServer)
    {
        bTest = false;

        // Elsewhere the type code is far above the macOS range and would turn the pacing on.
        const auto os = juce::SystemStats::getOperatingSystemType();
        if ((os & juce::SystemStats::MacOSX) != 0)
            _mac_major = os - juce::SystemStats::MacOSX;

        if (showWarning && ! displayWarningAboutHUBs())
            return 0;

        // The panel outlives its dialog: the dialog may be closed while a step still runs nested
        // message loops (a download, the upgrade's waits), and the step must not lose its panel.
        auto panel = std::make_unique<FirmwareUpgradeComponent> (productId, useServer);

        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = "Firmware Upgrade";
        options.content.setNonOwned (panel.get());
        options.componentToCentreAround = parent;
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;
        options.useBottomRightCornerResizer = false;

        return Prompts::get().runModal (options);
    }

    bool FirmwareUpgrade::displayWarningAboutHUBs()
    {
        return Prompts::get().showOkCancel (
            juce::MessageBoxIconType::InfoIcon,
            "Firmware Upgrader about to start",
            "\n* IMPORTANT WARNING! *\n\nFAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!\n\n- Connect ONLY the device you want to update\n- Make sure the power supply is connected (if any)\n- Connect device directly to computer (no hub)\n- Do not touch device during firmware update");
    }
} // namespace zelko
