#include "FirmwareUpgradeComponent.h"

#include "upgrade/BootLoaderMessages.h"
#include "widgets/PortChooser.h"
#include "upgrade/FirmwareDownload.h"
#include "FirmwareSelectComponent.h"
#include "FirmwareUpgrade.h"
#include "ProductSelectComponent.h"
#include "upgrade/BootLoaderHandler.h"
#include "upgrade/UpgradeFlow.h"
#include "upgrade/UpgradeSession.h"
#include "upgrade/Product.h"
#include "language/Language.h"
#include "dialogs/Prompts.h"
#include "ports/MidiPorts.h"
#include "ports/PortNames.h"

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

    //==============================================================================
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
            if (auto* p = panel.getComponent(); p != nullptr && ! p->closing)
                then (*p);
        });
    }

    int FirmwareUpgradeComponent::runChooser (juce::Component& chooser, const juce::String& title)
    {
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = Language::message (title);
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
        // The steps and the session speak English; the user reads the translation.
        Prompts::get().showMessageModal (kind, Language::message (title), Language::message (text));
    }

    void FirmwareUpgradeComponent::loadFirmware (const juce::File& file)
    {
        getMidiHandler()->openProgram (file);
        updateProgress (3);
        connectButton.setEnabled (false);
        eraseButton.setEnabled (false);
    }

    void FirmwareUpgradeComponent::endStep()
    {
        busy = false;
    }

    //==============================================================================
    void FirmwareUpgradeComponent::doStep1()
    {
        useServer = useServerAtStart;
        selectedDeviceName = {};
        bootLoaderChoice = {};
        stepIndex = -1;
        progress = 0;
        updateButtonEnablement();

        // The wait for a port is a chain of timed continuations: the window stays alive.
        busy = true;
        waitForInputPort (1);
    }

    void FirmwareUpgradeComponent::waitForInputPort (int attempt)
    {
        if (attempt > 5 || ! DeviceHelpers::getDeviceNames (false).isEmpty())
        {
            chooseDevice();
            return;
        }
        after (1000, [attempt] (FirmwareUpgradeComponent& p)
        {
            p.SetTitle (juce::String::formatted ("(%d)", attempt));
            p.waitForInputPort (attempt + 1);
        });
    }

    void FirmwareUpgradeComponent::chooseDevice()
    {
        DeviceSelectComponent chooser;
        if (runChooser (chooser, chooseDeviceTitle) != 1)
        {
            SetTitle ({});
            endStep();
            return;
        }

        selectedDeviceName = chooser.deviceName;
        productId = UpgradeFlow::productOnPort (selectedDeviceName);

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
        else if (PortNames::isBootLoaderChoice (selectedDeviceName))
        {
            offerToUpgradeStuckUnit();
            return;
        }
        else
        {
            showBox (juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade", UpgradeFlow::whyNotUpgradeable (selectedDeviceName));
        }
        endStep();
    }

    void FirmwareUpgradeComponent::offerToUpgradeStuckUnit()
    {
        // A unit whose upgrade was cut short comes up in its boot loader and stays there: turning
        // it off and on cannot help, an upgrade from here can. The old advice still comes first.
        const auto known = UpgradeFlow::productLeftUnfinished (session->getHistoryFile());
        const auto offer = known ? UpgradeFlow::Text::lastUpgradeDidNotFinish (*known) : juce::String (UpgradeFlow::Text::chooseStuckProduct);
        if (! Prompts::get().showOkCancel (juce::MessageBoxIconType::InfoIcon, Language::message ("Firmware Upgrade"),
                                           Language::message (UpgradeFlow::Text::alreadyInUpgradeMode) + "\n\n" + Language::message (offer)))
        {
            endStep();
            return;
        }

        int pid = known.value_or ((int) Product::Unknown);
        if (! known)
        {
            ProductSelectComponent chooser (initialProductId);
            if (runChooser (chooser, chooseProductTitle) != 1)
            {
                endStep();
                return;
            }
            pid = chooser.getProductId();
        }

        // Straight to its boot loader, which is where steps 2 and 3 would have brought it.
        const auto port = selectedDeviceName;
        session->openStuckUnit (port, pid, [this, port, pid] (juce::Result opened)
        {
            post ([opened, port, pid] (FirmwareUpgradeComponent& p) { p.stuckUnitOpened (opened, port, pid); });
        });
    }

    void FirmwareUpgradeComponent::stuckUnitOpened (juce::Result opened, const juce::String& port, int pid)
    {
        if (opened.failed())
        {
            showBox (juce::MessageBoxIconType::InfoIcon, "Midi Device", opened.getErrorMessage());
            endStep();
            return;
        }

        productId = pid;
        bootLoaderPortName = port;
        SetTitle (Product::getName (pid));
        updateProgress (2);
        // There is no device port to send the upgrade-mode request to: only the firmware is left.
        connectButton.setEnabled (false);
        eraseButton.setEnabled (false);
        activateButton.setEnabled (false);
        endStep();
    }

    void FirmwareUpgradeComponent::doStep2()
    {
        updateProgress (0);

        // The request and the restart's wait run on the session's worker; no step starts meanwhile.
        // The boot loader's port is chosen at step 3, among those that appeared after the request.
        busy = true;
        protectUI (true);
        UpgradeSession::Entering entering;
        entering.requested = [this] (bool sent)
        {
            post ([sent] (FirmwareUpgradeComponent& p)
            {
                if (sent)
                {
                    p.updateProgress (1);
                    p.protectUI (true);
                    return;
                }
                // The port did not open: the step ends here, without a message.
                p.updateButtonEnablement();
                p.endStep();
            });
        };
        entering.choose = [this] (UpgradeSession::BootLoaderChoice choice)
        {
            post ([choice] (FirmwareUpgradeComponent& p)
            {
                p.bootLoaderChoice = choice;
                p.updateButtonEnablement();
                p.endStep();
            });
        };
        entering.done = bootLoaderOpened();
        session->enterBootLoader (selectedDeviceName, productId, std::move (entering));
    }

    std::function<void (juce::Result, juce::String)> FirmwareUpgradeComponent::bootLoaderOpened()
    {
        return [this] (juce::Result opened, juce::String port)
        {
            post ([opened, port] (FirmwareUpgradeComponent& p)
            {
                // Only step 3 waits for it (a request whose port did not open ends step 2 silently).
                if (! p.awaitingBootLoader)
                    return;
                p.awaitingBootLoader = false;
                if (opened.wasOk())
                {
                    p.updateProgress (2);
                    p.connectButton.setEnabled (false);
                    p.endStep();
                    return;
                }
                if (opened.getErrorMessage() == UpgradeFlow::Text::couldNotOpen (port))
                    p.showBox (juce::MessageBoxIconType::InfoIcon, "Midi Device", opened.getErrorMessage());
                else
                    p.showBox (juce::MessageBoxIconType::WarningIcon, "Step 3", opened.getErrorMessage());
                p.updateProgress (1);
                p.connectButton.setEnabled (true);
                p.endStep();
            });
        };
    }

    void FirmwareUpgradeComponent::doStep3()
    {
        updateProgress (1);
        busy = true;
        after (500, [] (FirmwareUpgradeComponent& p) { p.chooseBootLoader(); });
    }

    void FirmwareUpgradeComponent::chooseBootLoader()
    {
        makeHandlerIfNeeded();
        connectButton.setEnabled (false);
        eraseButton.setEnabled (false);

        // Without a request made here nothing was noted, and no port is another unit's.
        if (! bootLoaderChoice.use)
            bootLoaderChoice = session->chooseBootLoader (productId, {}, bootLoaderOpened());

        DeviceSelectComponent::Offer offer;
        offer.appeared = [watch = bootLoaderChoice.watch] { return watch.portsNow().appeared; };
        offer.productName = Product::getName (productId);
        DeviceSelectComponent chooser (offer);
        if (runChooser (chooser, chooseDeviceTitle) != 1)
        {
            updateProgress (1);
            connectButton.setEnabled (true);
            endStep();
            return;
        }

        bootLoaderPortName = chooser.deviceName;

        if (bTest || PortNames::isBootLoaderChoice (bootLoaderPortName))
        {
            // The session opens it, or refuses a boot loader that was there before the request.
            awaitingBootLoader = true;
            bootLoaderChoice.use (bootLoaderPortName);
            return;
        }

        showBox (juce::MessageBoxIconType::WarningIcon, "Step 3", UpgradeFlow::Text::selectTheBootLoader());
        updateProgress (1);
        connectButton.setEnabled (true);
        endStep();
    }

    void FirmwareUpgradeComponent::doStep4()
    {
        // The dialogs run nested message loops, in which the button can be pressed again; the
        // catalogue and the download go on after the call has returned.
        static bool recursionCheck = false;
        if (recursionCheck || busy)
            return;
        const juce::ScopedValueSetter<bool> running (recursionCheck, true);

        updateProgress (2);
        connectButton.setEnabled (false);
        eraseButton.setEnabled (false);
        makeHandlerIfNeeded();

        if (! useServer)
        {
            chooseLocalFile();
            return;
        }

        busy = true;
        firmwares = juce::ValueTree ("firmwares");
        session->fetchCatalogue (productId, [this] (juce::Result fetched, juce::ValueTree list)
        {
            post ([fetched, list] (FirmwareUpgradeComponent& p) { p.showFirmwares (fetched, list); });
        });
    }

    void FirmwareUpgradeComponent::showFirmwares (juce::Result, juce::ValueTree list)
    {
        firmwares = list;

        // Whatever went wrong with the server, the user can still pick a file.
        if (firmwares.getNumChildren() == 0)
        {
            chooseLocalFile();
            endStep();
            return;
        }

        FirmwareSelectComponent chooser (firmwares);
        if (runChooser (chooser, "Firmware Version") == 1)
            downloadFirmware (chooser.getDownloadUrl(), chooser.getSha256());
        else
            endStep();
    }

    void FirmwareUpgradeComponent::downloadFirmware (const juce::URL& url, const juce::String& sha256)
    {
        // The image is read into memory, so the file can go as soon as the step ends.
        auto temporary = std::make_shared<juce::TemporaryFile>();
        firmwareFile = temporary->getFile();

        busy = true;
        session->download (url, sha256, temporary->getFile(), [this, temporary] (juce::Result downloaded)
        {
            const bool ok = downloaded.wasOk();
            post ([ok, temporary] (FirmwareUpgradeComponent& p)
            {
                if (ok)
                    p.loadFirmware (temporary->getFile());
                else
                    p.showBox (juce::MessageBoxIconType::WarningIcon, "Firmware Donwload", UpgradeFlow::Text::downloadFailed);
                p.endStep();
            });
        });
    }

    void FirmwareUpgradeComponent::chooseLocalFile()
    {
        const auto chosen = Prompts::get().chooseFileToOpen (TRANS ("Choose The Firmware File"), "*.bin", firmwareFile);
        if (! chosen)
            return;

        firmwareFile = *chosen;
        if (UpgradeFlow::isFirmwareFileFor (firmwareFile, getMidiHandler()->getProductId()))
            loadFirmware (firmwareFile);
        else
            showBox (juce::MessageBoxIconType::WarningIcon, "Load File", UpgradeFlow::Text::notMatchingFirmware);
    }

    void FirmwareUpgradeComponent::doStep5()
    {
        updateProgress (3);
        connectButton.setEnabled (false);
        eraseButton.setEnabled (false);
        makeHandlerIfNeeded();
        protectUI (true);

        // The exchange and the wait for the device's return run on the session's worker; the
        // message thread shows what it posts and goes on with the rest of the step when it has
        // ended. The waits after it are timed continuations.
        busy = true;
        const int pid = getMidiHandler()->getProductId();
        session->flash (selectedDeviceName, [this, pid] (UpgradeSession::Outcome outcome)
        {
            const auto returnText = outcome.result.wasOk() ? outcome.describeReturn (pid) : juce::String();
            post ([result = outcome.result, returnText] (FirmwareUpgradeComponent& p) { p.finishUpgrade (result, returnText); });
        });
    }

    void FirmwareUpgradeComponent::finishUpgrade (juce::Result result, juce::String returnText)
    {
        getMidiHandler()->stop();

        // A close refused during the exchange is carried out now that it has ended.
        if (closeWhenEnded)
        {
            statusLabel.setText (Language::message (returnText.isNotEmpty() ? returnText : juce::String ("Firmware Upgrade")), juce::dontSendNotification);
            if (result.wasOk())
                showBox (juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade Success", UpgradeFlow::Text::upgraded);
            else
                showBox (juce::MessageBoxIconType::WarningIcon, "Firmware Upgrade Error", result.getErrorMessage());
            auto close = std::move (closeWhenEnded);
            closeWhenEnded = nullptr;
            endStep();
            close();
            return;
        }

        after (800, [result, returnText] (FirmwareUpgradeComponent& p)
        {
            // The device's return, or that it has not come back, stays on the status line.
            p.statusLabel.setText (Language::message (returnText.isNotEmpty() ? returnText : juce::String ("Firmware Upgrade")), juce::dontSendNotification);
            p.progressText = {};
            p.progressBar.setTextToDisplay ({});

            if (result.wasOk())
            {
                p.showBox (juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade Success", UpgradeFlow::Text::upgraded);
                p.after (600, [returnText] (FirmwareUpgradeComponent& q)
                {
                    q.updateProgress (4);
                    q.endUpgrade (returnText);
                });
            }
            else
            {
                p.showBox (juce::MessageBoxIconType::WarningIcon, "Firmware Upgrade Error", result.getErrorMessage());
                p.endUpgrade (returnText);
            }
        });
    }

    void FirmwareUpgradeComponent::endUpgrade (juce::String returnText)
    {
        after (300, [returnText] (FirmwareUpgradeComponent& p)
        {
            p.protectUI (false);
            p.stepIndex = -1;
            p.progress = 0;
            p.updateButtonEnablement();
            p.after (600, [returnText] (FirmwareUpgradeComponent& q)
            {
                q.selectedDeviceName = {};
                q.bootLoaderPortName = {};
                q.statusLabel.setText (Language::message (returnText.isNotEmpty() ? returnText : juce::String ("Firmware Upgrade")), juce::dontSendNotification);
                q.endStep();
            });
        });
    }
} // namespace zelko
