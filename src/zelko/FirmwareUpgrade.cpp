#include "FirmwareUpgrade.h"

#include "FirmwareUpgradeComponent.h"
#include "upgrade/BootLoaderHandler.h"
#include "language/Language.h"
#include "dialogs/Prompts.h"

namespace zelko
{
    namespace
    {
        /** The wizard's dialog: Escape and the close button close it, except while the boot
            loader is being erased or written. */
        class WizardDialog final : public juce::DialogWindow
        {
        public:
            WizardDialog (FirmwareUpgradeComponent& p, juce::Component* parent)
                : juce::DialogWindow (TRANS ("Firmware Upgrade"), juce::Colours::lightgrey, true, false), panel (p)
            {
                setUsingNativeTitleBar (true);
                setContentNonOwned (&panel, true);
                setResizable (false, false);
                centreAroundComponent (parent, getWidth(), getHeight());
            }

            void closeButtonPressed() override
            {
                if (closing)
                    return;
                // Refused during erase and write: the panel closes the dialog once the exchange ends.
                if (panel.refuseToClose ([dialog = SafePointer<WizardDialog> (this)]
                                         {
                                             if (dialog != nullptr)
                                                 dialog->closeAccepted();
                                         }))
                    return;
                closeAccepted();
            }

        protected:
            // JUCE's own hides the window at once, past closeButtonPressed.
            bool escapeKeyPressed() override
            {
                closeButtonPressed();
                return true;
            }

        private:
            /** The close-down's resets run off the message thread; the dialog ends after them. */
            void closeAccepted()
            {
                if (closing)
                    return;
                closing = true;
                panel.closeDown ([dialog = SafePointer<WizardDialog> (this)]
                {
                    if (dialog == nullptr)
                        return;
                    dialog->exitModalState (0);
                    dialog->setVisible (false);
                });
            }

            FirmwareUpgradeComponent& panel;
            bool closing = false;
        };
    } // namespace

    int FirmwareUpgrade::runWizardDialogModal (int productId, juce::Component* parent, bool showWarning, bool useServer)
    {
        bTest = false;

        if (showWarning && ! displayWarningAboutHUBs())
            return 0;

        // The panel outlives its dialog: the dialog may be closed while a step still runs a nested
        // message loop (a chooser), and the step must not lose its panel.
        auto panel = std::make_unique<FirmwareUpgradeComponent> (productId, useServer);
        WizardDialog dialog (*panel, parent);
        const int result = Prompts::get().runDialogModal (dialog);
        dialog.clearContentComponent();
        return result;
    }

    bool FirmwareUpgrade::displayWarningAboutHUBs()
    {
        return Prompts::get().showOkCancel (
            juce::MessageBoxIconType::InfoIcon,
            TRANS ("Firmware Upgrader about to start"),
            TRANS ("\n* IMPORTANT WARNING! *\n\nFAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!\n\n- Connect ONLY the device you want to update\n- Make sure the power supply is connected (if any)\n- Connect device directly to computer (no hub)\n- Do not touch device during firmware update"));
    }
} // namespace zelko
