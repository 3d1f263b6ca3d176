#pragma once

#include "upgrade/UpgradeWizard.h" // bTest

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelko
{
    namespace FirmwareUpgrade
    {
        /** Runs the wizard in a modal dialog centred on `parent`, after the warning about USB hubs
            when `showWarning` is set. Returns the dialog's result, or 0 when the warning was declined. */
        int runWizardDialogModal (int productId, juce::Component* parent, bool showWarning, bool useServer);

        /** True when the user confirmed the warning. */
        bool displayWarningAboutHUBs();
    } // namespace FirmwareUpgrade
} // namespace zelko
