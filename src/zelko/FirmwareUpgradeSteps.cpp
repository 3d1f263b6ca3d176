#include "FirmwareUpgradeComponent.h"

#include "BootLoaderMessages.h"
#include "DeviceHelpers.h"
#include "DeviceSelectComponent.h"
#include "FirmwareDownload.h"
#include "FirmwareSelectComponent.h"
#include "FirmwareUpgrade.h"
#include "FirmwareUpgradeHandler.h"
#include "Product.h"
#include "dialogs/Prompts.h"
#include "ports/MidiPorts.h"

namespace zelko
{
    namespace
    {
        constexpr int sleepSliceMs = 50;
        const char* const chooseDeviceTitle = "Choose Your Zelko Device";

        bool matches (const juce::String& name, const char* pattern)
        {
            return name.matchesWildcard (pattern, true);
        }

        bool isOneOf (unsigned int id, std::initializer_list<unsigned int> ids)
        {
            return std::find (ids.begin(), ids.end(), id) != ids.end();
        }
    } // namespace

    bool FirmwareUpgradeComponent::isValidFmwName (juce::String name, unsigned int id)
    {
        const bool vstOrDrivon = matches (name, "*kevlo??s?vst?*") || matches (name, "*kevlo??s?drivon?iii?*");

        if (id == 26)
            return matches (name, "*tactro?v*");
        if (id == 79 || id == 89)
            return matches (name, "*trivo_pro_ex_*");
        if (id == 81)
            return matches (name, "*k_dorn_*");
        if (id == 94)
            return matches (name, "*trivo_pro_x_*");
        if (isOneOf (id, { 110, 111, 112, 113, 114, 126 }))
            return matches (name, "*kevlo??s?*") && ! vstOrDrivon;
        if (id == 117)
            return matches (name, "*stelo_m_*");
        if (id == 118)
            return matches (name, "*stelo_x_*");
        if (id == 130)
            return matches (name, "*trivo_pro_xs_*");
        if (isOneOf (id, { 133, 134, 135, 136, 137 }))
            return vstOrDrivon;
        if (isOneOf (id, { 147, 148, 149, 150, 151 }))
            return matches (name, "*kevlo_*x_*");
        if (id == 156)
            return matches (name, "*stelo_m+_*");
        if (id == 161)
            return matches (name, "*stelo_x+_*");
        if (id == 176 || id == 177)
            return matches (name, "*trivoprog2_trivoexg2_*");
        if (id == 179)
            return matches (name, "*stelo_nano_*");
        if (id == 186)
            return matches (name, "*stelo_air_*");
        return true;
    }

    //==============================================================================
    void FirmwareUpgradeComponent::pauseFor (int ms)
    {
        // Blocking, as the device's timing expects; in slices, as the waits have always been taken.
        for (int left = juce::roundToInt (ms * timing.sleepScale); left > 0; left -= sleepSliceMs)
            juce::Thread::sleep (juce::jmin (left, sleepSliceMs));
    }

    int FirmwareUpgradeComponent::runChooser (juce::Component& chooser, const juce::String& title)
    {
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = title;
        options.content.setNonOwned (&chooser);
        options.componentToCentreAround = this;
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;
        options.useBottomRightCornerResizer = false;
        return Prompts::get().runModal (options);
    }

    void FirmwareUpgradeComponent::showBox (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text)
    {
        Prompts::get().showMessageModal (kind, title, text);
    }

    void FirmwareUpgradeComponent::loadFirmware (const juce::File& file)
    {
        midiHandler->openProgram (file);
        updateProgress (3);
        connectButton.setEnabled (false);
        eraseButton.setEnabled (false);
    }

    //==============================================================================
    void FirmwareUpgradeComponent::doStep1()
    {
        useServer = useServerAtStart;
        selectedDeviceName = {};
        stepIndex = -1;
        progress = 0;
        updateButtonEnablement();

        for (int n = 1; n <= 5 && DeviceHelpers::getDeviceNames (false).isEmpty(); ++n)
        {
            pauseFor (1000);
            SetTitle (juce::String::formatted ("(%d)", n));
        }

        DeviceSelectComponent chooser;
        if (runChooser (chooser, chooseDeviceTitle) != 1)
        {
            SetTitle ({});
            return;
        }

        selectedDeviceName = chooser.deviceName;
        productId = Product::fromDeviceName (selectedDeviceName);

        if (productId != Product::Unknown)
        {
            SetTitle (Product::getName (productId));
            updateProgress (0);
        }
        else if (bTest)
        {
            productId = initialProductId;
            SetTitle (Product::getName (Product::validPID (initialProductId) ? initialProductId : (int) Product::Unknown));
            updateProgress (0);
        }
        else if (selectedDeviceName.containsWholeWordIgnoreCase (zelko::bootLoaderPortName))
        {
            showBox (juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade",
                     "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again.");
        }
        else
        {
            showBox (juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade", "This device is not able to be upgraded by this software.");
        }
    }

    void FirmwareUpgradeComponent::doStep2()
    {
        updateProgress (0);

        auto output = MidiPorts::service().openOutput (selectedDeviceName);
        if (output == nullptr)
            return;

        sendUpgradeModeRequest (*output, productId);

        updateProgress (1);
        pauseFor (1350);
    }

    void FirmwareUpgradeComponent::doStep3()
    {
        updateProgress (1);
        pauseFor (500);
        makeHandlerIfNeeded();
        connectButton.setEnabled (false);
        eraseButton.setEnabled (false);

        DeviceSelectComponent chooser;
        if (runChooser (chooser, chooseDeviceTitle) != 1)
        {
            updateProgress (1);
            connectButton.setEnabled (true);
            return;
        }

        bootLoaderPortName = chooser.deviceName;

        if (bTest || bootLoaderPortName.containsWholeWordIgnoreCase (zelko::bootLoaderPortName))
        {
            midiHandler->start (bootLoaderPortName);
            if (midiHandler->hasInput() && midiHandler->hasOutput())
            {
                updateProgress (2);
                connectButton.setEnabled (false);
                return;
            }
            showBox (juce::MessageBoxIconType::InfoIcon, "Midi Device", "Could not open the selected MIDI input device: " + bootLoaderPortName);
        }
        else
        {
            showBox (juce::MessageBoxIconType::WarningIcon, "Step 3", "Please select the unit \"Zelko firmware upgrade\"");
        }

        updateProgress (1);
        connectButton.setEnabled (true);
    }

    void FirmwareUpgradeComponent::doStep4()
    {
        // The download and the dialogs run nested message loops, in which the button can be pressed again.
        static bool recursionCheck = false;
        if (recursionCheck)
            return;
        const juce::ScopedValueSetter<bool> running (recursionCheck, true);

        updateProgress (2);
        connectButton.setEnabled (false);
        eraseButton.setEnabled (false);
        makeHandlerIfNeeded();

        if (useServer)
        {
            firmwares = juce::ValueTree ("firmwares");
            Product::fetchAvailableFirmwares (productId, firmwares);

            // Whatever went wrong with the server, the user can still pick a file.
            if (firmwares.getNumChildren() > 0)
            {
                FirmwareSelectComponent chooser (firmwares);
                if (runChooser (chooser, "Firmware Version") == 1)
                    downloadFirmware (chooser.getDownloadUrl());
                return;
            }
        }

        chooseLocalFile();
    }

    void FirmwareUpgradeComponent::downloadFirmware (const juce::URL& url)
    {
        // The image is read into memory, so the file can go as soon as the step ends.
        juce::TemporaryFile temporary;
        firmwareFile = temporary.getFile();

        FirmwareDownload::Limits limits;
        limits.connectionTimeoutMs = timing.downloadConnectionTimeoutMs;
        limits.deadlineMs = timing.downloadDeadlineMs;
        limits.maxBytes = maxProgramSize;

        if (FirmwareDownload::toFile (url, firmwareFile, limits).wasOk())
            loadFirmware (firmwareFile);
        else
            showBox (juce::MessageBoxIconType::WarningIcon, "Firmware Donwload", "Could not download firmware file");
    }

    void FirmwareUpgradeComponent::chooseLocalFile()
    {
        const auto chosen = Prompts::get().chooseFileToOpen ("Choose The Firmware File", "*.bin", firmwareFile);
        if (! chosen)
            return;

        firmwareFile = *chosen;
        const auto name = firmwareFile.getFileNameWithoutExtension().toLowerCase().trim();

        if (isValidFmwName (name, (unsigned int) midiHandler->getProductId()))
            loadFirmware (firmwareFile);
        else
            showBox (juce::MessageBoxIconType::WarningIcon, "Load File", "Not the matching firmware!");
    }

    void FirmwareUpgradeComponent::doStep5()
    {
        updateProgress (3);
        connectButton.setEnabled (false);
        eraseButton.setEnabled (false);
        makeHandlerIfNeeded();
        protectUI (true);

        const auto result = midiHandler->sendProgram();
        midiHandler->stop();
        pauseFor (800);
        statusLabel.setText ("Firmware Upgrade", juce::dontSendNotification);

        if (result.wasOk())
        {
            showBox (juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade Success", "Your firmware has been upgraded!");
            pauseFor (600);
            updateProgress (4);
        }
        else
        {
            showBox (juce::MessageBoxIconType::WarningIcon, "Firmware Upgrade Error", result.getErrorMessage());
        }

        pauseFor (300);
        protectUI (false);
        stepIndex = -1;
        progress = 0;
        updateButtonEnablement();
        pauseFor (600);
        selectedDeviceName = {};
        bootLoaderPortName = {};
        statusLabel.setText ("Firmware Upgrade", juce::dontSendNotification);
    }
} // namespace zelko
