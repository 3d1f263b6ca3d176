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

    void FirmwareUpgradeComponent::after (int ms, std::function<void (FirmwareUpgradeComponent&)> then)
    {
        const int scaled = juce::roundToInt (ms * timing.sleepScale);
        if (scaled <= 0)
        {
            post (std::move (then));
            return;
        }
        juce::Timer::callAfterDelay (scaled, [panel = self, then = std::move (then)]
        {
            if (auto* p = panel.getComponent())
                then (*p);
        });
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

        std::shared_ptr<MidiPorts::Output> output = MidiPorts::service().openOutput (selectedDeviceName);
        if (output == nullptr)
            return;

        // The request and the restart's wait run on the worker; no step starts meanwhile.
        busy = true;
        protectUI (true);
        const int pid = productId;
        const int restartMs = juce::roundToInt (1350 * timing.sleepScale);
        runOnWorker ([this, output, pid, restartMs]
        {
            sendUpgradeModeRequest (*output, pid);
            post ([] (FirmwareUpgradeComponent& p)
            {
                p.updateProgress (1);
                p.protectUI (true);
            });
            workerSleep (restartMs);
            post ([output] (FirmwareUpgradeComponent& p)
            {
                p.busy = false;
                p.updateButtonEnablement();
            });
        });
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
        // The dialogs run nested message loops, in which the button can be pressed again; the
        // download goes on after the call has returned.
        static bool recursionCheck = false;
        if (recursionCheck || downloading)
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
                    downloadFirmware (chooser.getDownloadUrl(), chooser.getSha256());
                return;
            }
        }

        chooseLocalFile();
    }

    void FirmwareUpgradeComponent::downloadFirmware (const juce::URL& url, const juce::String& sha256)
    {
        // The image is read into memory, so the file can go as soon as the step ends.
        auto temporary = std::make_shared<juce::TemporaryFile>();
        firmwareFile = temporary->getFile();

        FirmwareDownload::Limits limits;
        limits.connectionTimeoutMs = timing.downloadConnectionTimeoutMs;
        limits.deadlineMs = timing.downloadDeadlineMs;
        limits.maxBytes = maxProgramSize;

        busy = downloading = true;
        runOnWorker ([this, url, sha256, limits, temporary]
        {
            const bool ok = FirmwareDownload::toFile (url, temporary->getFile(), limits, sha256,
                                                      [this] { return isWorkerCancelled(); })
                                .wasOk();
            post ([ok, temporary] (FirmwareUpgradeComponent& p)
            {
                p.busy = p.downloading = false;
                if (ok)
                    p.loadFirmware (temporary->getFile());
                else
                    p.showBox (juce::MessageBoxIconType::WarningIcon, "Firmware Donwload", "Could not download firmware file");
            });
        });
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

        // The exchange runs on the worker; the message thread shows what it posts and goes on
        // with the rest of the step when it has ended. The waits after it are timed
        // continuations, so the window stays alive throughout.
        busy = true;
        runOnWorker ([this]
        {
            const auto result = midiHandler->sendProgram();
            post ([result] (FirmwareUpgradeComponent& p) { p.finishUpgrade (result); });
        });
    }

    void FirmwareUpgradeComponent::finishUpgrade (juce::Result result)
    {
        midiHandler->stop();
        after (800, [result] (FirmwareUpgradeComponent& p)
        {
            p.statusLabel.setText ("Firmware Upgrade", juce::dontSendNotification);
            p.progressText = {};
            p.progressBar.setTextToDisplay ({});

            if (result.wasOk())
            {
                p.showBox (juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade Success", "Your firmware has been upgraded!");
                p.after (600, [] (FirmwareUpgradeComponent& q)
                {
                    q.updateProgress (4);
                    q.endUpgrade();
                });
            }
            else
            {
                p.showBox (juce::MessageBoxIconType::WarningIcon, "Firmware Upgrade Error", result.getErrorMessage());
                p.endUpgrade();
            }
        });
    }

    void FirmwareUpgradeComponent::endUpgrade()
    {
        after (300, [] (FirmwareUpgradeComponent& p)
        {
            p.protectUI (false);
            p.stepIndex = -1;
            p.progress = 0;
            p.updateButtonEnablement();
            p.after (600, [] (FirmwareUpgradeComponent& q)
            {
                q.selectedDeviceName = {};
                q.bootLoaderPortName = {};
                q.statusLabel.setText ("Firmware Upgrade", juce::dontSendNotification);
                q.busy = false;
            });
        });
    }
} // namespace zelko
