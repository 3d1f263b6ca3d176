#include "UpgradeWizard.h"

#include "BootLoaderMessages.h"
#include "Product.h"
#include "UpgradeFlow.h"
#include "language/Language.h"
#include "ports/MidiPorts.h"
#include "ports/PortNames.h"

#include <LumoBuildConfig.h>

#include <juce_events/juce_events.h>

namespace zelko
{
    bool bTest = false;

    namespace
    {
        juce::String windowTitle() { return TRANS ("Firmware Upgrade"); }

        class MessageThreadClock final : public UpgradeWizard::Clock
        {
        public:
            void post (std::function<void()> then) override { juce::MessageManager::callAsync (std::move (then)); }
            void after (int ms, std::function<void()> then) override { juce::Timer::callAfterDelay (ms, std::move (then)); }
        };
    } // namespace

    UpgradeWizard::Clock& UpgradeWizard::messageThread()
    {
        static MessageThreadClock clock;
        return clock;
    }

    bool UpgradeWizard::namesAProduct (const juce::String& port)
    {
        return UpgradeFlow::productOnPort (port) != Product::Unknown;
    }

    UpgradeWizard::UpgradeWizard (int pid, bool server, const WizardTiming& t, Front& f, Clock& c)
        : timing (t),
          front (f),
          clock (c),
          useServer (server),
          useServerAtStart (server),
          productId (pid),
          initialProductId (pid),
          statusText (TRANS ("Upgrade Progress")),
          title (windowTitle())
    {
        // What the session reports comes from its worker: posted, shown on the wizard's thread.
        UpgradeSession::Callbacks callbacks;
        callbacks.status = [this] (const juce::String& text, BootLoaderHandler::Phase phase)
        {
            const bool writing = phase == BootLoaderHandler::Phase::writing;
            post ([this, text, writing]
            {
                // The session speaks English; the wizard shows its words in the user's language.
                phaseText = Language::message (text);
                statusText = phaseText;
                if (writing)
                    installStartMs = juce::Time::getMillisecondCounterHiRes();
                notify();
            });
        };
        callbacks.progress = [this] (double value)
        {
            post ([this, value]
            {
                progress = value;
                notify();
            });
        };
        callbacks.bytesSent = [this] (std::uint64_t sent, std::uint64_t total)
        {
            post ([this, sent, total]
            {
                // The bar's own percentage counts from 80 %: during the write it tells the write's.
                const double seconds = (juce::Time::getMillisecondCounterHiRes() - installStartMs) / 1000.0;
                const juce::String percent ((int) (100 * sent / juce::jmax<std::uint64_t> (1, total)));
                auto text = Language::tr ("{percent}%", { { "{percent}", percent } });
                if (const auto left = UpgradeFlow::timeLeft (sent, total, seconds); left.isNotEmpty() && sent < total)
                    text << "  " << Language::message (left);
                progressText = text;
                notify();
            });
        };

        session = std::make_unique<UpgradeSession> (callbacks, timing.session);
        if (timing.historyFile != juce::File())
            session->setHistoryFile (timing.historyFile);

        enabled[0] = true; // the start offers Connect alone
    }

    UpgradeWizard::~UpgradeWizard()
    {
        // The job ends at its next wait: a download is cancelled, an exchange gives up (the window
        // refuses to close during erase and write, so that happens only when the program quits).
        session.reset();

        if (! closedDown)
            resetBootLoaders();
    }

    void UpgradeWizard::resetBootLoaders()
    {
        resetAllBootLoaders();
        juce::Thread::sleep (50);
    }

    juce::String UpgradeWizard::getButtonText (int step) const
    {
        switch (step)
        {
            case 0: return TRANS ("Connect");
            case 1: return TRANS ("Erase");
            case 2: return TRANS ("Activate");
            case 3: return useServerAtStart ? TRANS ("Select Version") : TRANS ("Load File");
            default: return TRANS ("Upgrade");
        }
    }

    juce::String UpgradeWizard::getStepText (int step) const
    {
        switch (step)
        {
            case 0:
                return Language::tr ("Please connect your Zelko device and click \"{button}\" button to create the connection.",
                                     { { "{button}", getButtonText (0) } });
            case 1: return Language::tr ("Click \"{button}\" button to enter into \"Firmware upgrade mode\".", { { "{button}", getButtonText (1) } });
            case 2: return Language::tr ("Click \"{button}\" button to activate the \"Firmware upgrade mode\".", { { "{button}", getButtonText (2) } });
            case 3:
                return useServerAtStart
                           ? TRANS ("Click \"Select Version\", the process will automatically search for the most up to date firmware for your device at our website.")
                           : Language::tr ("Download the latest firmware on \"{host}\", then click the \"Load File\" button to browse the firmware file.",
                                           { { "{host}", LumoBuild::supportHost } });
            default: return Language::tr ("Click \"{button}\" to start the file upload process.", { { "{button}", getButtonText (4) } });
        }
    }

    //==============================================================================
    void UpgradeWizard::notify()
    {
        front.wizardChanged();
    }

    void UpgradeWizard::SetTitle (const juce::String& text)
    {
        title = text.isEmpty() ? windowTitle() : windowTitle() + ": " + Language::message (text);
        ++titleChanges;
        notify();
    }

    void UpgradeWizard::setStatus (const juce::String& text)
    {
        statusText = text;
        notify();
    }

    void UpgradeWizard::updateProgress (int step)
    {
        if (step < 0)
        {
            stepIndex = -1;
            progress = 0;
        }
        else
        {
            const juce::ScopedLock lock (progressLock);
            progress = (step + 1) / 5.0;
            stepIndex = step;
        }
        updateButtonEnablement();
    }

    void UpgradeWizard::updateButtonEnablement()
    {
        // The start offers Connect; each step reached offers the next.
        const int n = stepIndex < 0 ? 1 : stepIndex <= 4 ? stepIndex + 2 : 0;
        for (int i = 0; i < 5; ++i)
            enabled[(size_t) i] = i < n;
        notify();
    }

    void UpgradeWizard::protectUI (bool protect)
    {
        enabled.fill (! protect);
        notify();
    }

    void UpgradeWizard::enable (std::initializer_list<int> steps, bool on)
    {
        for (int i : steps)
            enabled[(size_t) i] = on;
        notify();
    }

    void UpgradeWizard::makeHandlerIfNeeded()
    {
        session->handler (productId);
    }

    void UpgradeWizard::endStep()
    {
        busy = false;
        notify();
    }

    void UpgradeWizard::showBox (Box kind, const juce::String& boxTitle, const juce::String& text)
    {
        // The steps and the session speak English; the user reads the translation.
        notify();
        front.showBox (kind, Language::message (boxTitle), Language::message (text));
    }

    void UpgradeWizard::post (std::function<void()> then)
    {
        clock.post ([this, living = std::weak_ptr<bool> (alive), then = std::move (then)]
        {
            if (living.lock() != nullptr && ! closing)
                then();
        });
    }

    void UpgradeWizard::after (int ms, std::function<void()> then)
    {
        const int scaled = juce::roundToInt (ms * timing.sleepScale);
        if (scaled <= 0)
        {
            post (std::move (then));
            return;
        }
        clock.after (scaled, [this, living = std::weak_ptr<bool> (alive), then = std::move (then)]
        {
            if (living.lock() != nullptr && ! closing)
                then();
        });
    }

    //==============================================================================
    void UpgradeWizard::press (int step)
    {
        // A step's buttons act only once the step before, continuations and all, has ended.
        if (busy)
            return;
        switch (step)
        {
            case 0: doStep1(); break;
            case 1: doStep2(); break;
            case 2: doStep3(); break;
            case 3: doStep4(); break;
            case 4: doStep5(); break;
            default: break;
        }
    }

    void UpgradeWizard::toggleServer()
    {
        useServer = ! useServer;
        title = windowTitle() + (bTest ? "." : "") + (useServer ? "" : " [M]");
        ++titleChanges;
        notify();
    }

    void UpgradeWizard::toggleTestMode()
    {
        bTest = ! bTest;
        title = windowTitle() + (bTest ? "." : "");
        ++titleChanges;
        notify();
    }

    bool UpgradeWizard::refuseToClose (std::function<void()> closeLater)
    {
        if (session->tryCancel())
        {
            closing = true;
            return false;
        }

        closeWhenEnded = std::move (closeLater);
        setStatus (Language::tr ("{status}  The wizard closes once the upgrade has ended.", { { "{status}", phaseText } }));
        return true;
    }

    void UpgradeWizard::closeDown (std::function<void()> then)
    {
        if (closedDown)
            return;
        closedDown = true;
        // After whatever the worker still finishes (a cancelled job ends at its next wait).
        session->run ([this, living = std::weak_ptr<bool> (alive), then = std::move (then)]
        {
            resetBootLoaders();
            clock.post ([living, then]
            {
                if (living.lock() != nullptr)
                    then();
            });
        });
    }

    //==============================================================================
    void UpgradeWizard::doStep1()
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

    void UpgradeWizard::waitForInputPort (int attempt)
    {
        bool anyInput = false;
        for (const auto& name : MidiPorts::service().getInputNames())
            anyInput = anyInput || name.trim().isNotEmpty();

        if (attempt > 5 || anyInput)
        {
            chooseDevice();
            return;
        }
        after (1000, [this, attempt]
        {
            SetTitle (juce::String::formatted ("(%d)", attempt));
            waitForInputPort (attempt + 1);
        });
    }

    void UpgradeWizard::chooseDevice()
    {
        PortOffer offer;
        offer.preferred = namesAProduct;
        notify();
        const auto chosen = front.choosePort (offer);
        if (! chosen)
        {
            SetTitle ({});
            endStep();
            return;
        }

        selectedDeviceName = *chosen;
        const auto port = UpgradeFlow::judgeDevicePort (selectedDeviceName);
        productId = port.productId;

        if (port.kind == UpgradeFlow::DevicePort::Kind::product)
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
        else if (port.kind == UpgradeFlow::DevicePort::Kind::stuckUnit)
        {
            offerToUpgradeStuckUnit();
            return;
        }
        else
        {
            showBox (Box::info, "Firmware Upgrade", port.whyNot);
        }
        endStep();
    }

    void UpgradeWizard::offerToUpgradeStuckUnit()
    {
        // A unit whose upgrade was cut short comes up in its boot loader and stays there: turning
        // it off and on cannot help, an upgrade from here can. The old advice still comes first.
        const auto known = UpgradeFlow::stuckUnitProduct (std::nullopt, session->getHistoryFile());
        const auto offer = known ? UpgradeFlow::Text::lastUpgradeDidNotFinish (*known) : juce::String (UpgradeFlow::Text::chooseStuckProduct);
        notify();
        if (! front.askOkCancel (Language::message ("Firmware Upgrade"),
                                 Language::message (UpgradeFlow::Text::alreadyInUpgradeMode) + "\n\n" + Language::message (offer)))
        {
            endStep();
            return;
        }

        auto pid = known;
        if (! pid)
            pid = front.chooseProduct (initialProductId);
        if (! pid)
        {
            endStep();
            return;
        }

        // Straight to its boot loader, which is where steps 2 and 3 would have brought it.
        const auto port = selectedDeviceName;
        session->openStuckUnit (port, *pid, [this, port, pid = *pid] (juce::Result opened)
        {
            post ([this, opened, port, pid] { stuckUnitOpened (opened, port, pid); });
        });
    }

    void UpgradeWizard::stuckUnitOpened (juce::Result opened, const juce::String& port, int pid)
    {
        if (opened.failed())
        {
            showBox (Box::info, "Midi Device", opened.getErrorMessage());
            endStep();
            return;
        }

        productId = pid;
        bootLoaderPortName = port;
        SetTitle (Product::getName (pid));
        updateProgress (2);
        // There is no device port to send the upgrade-mode request to: only the firmware is left.
        enable ({ 0, 1, 2 }, false);
        endStep();
    }

    void UpgradeWizard::doStep2()
    {
        updateProgress (0);

        // The request and the restart's wait run on the session's worker; no step starts meanwhile.
        // The boot loader's port is chosen at step 3, among those that appeared after the request.
        busy = true;
        protectUI (true);
        UpgradeSession::Entering entering;
        entering.requested = [this] (bool sent)
        {
            post ([this, sent]
            {
                if (sent)
                {
                    updateProgress (1);
                    protectUI (true);
                    return;
                }
                // The port did not open: the step ends here, without a message.
                updateButtonEnablement();
                endStep();
            });
        };
        entering.choose = [this] (UpgradeSession::BootLoaderChoice choice)
        {
            post ([this, choice]
            {
                bootLoaderChoice = choice;
                updateButtonEnablement();
                endStep();
            });
        };
        entering.done = bootLoaderOpened();
        session->enterBootLoader (selectedDeviceName, productId, std::move (entering));
    }

    std::function<void (juce::Result, juce::String)> UpgradeWizard::bootLoaderOpened()
    {
        return [this] (juce::Result opened, juce::String port)
        {
            post ([this, opened, port]
            {
                // Only step 3 waits for it (a request whose port did not open ends step 2 silently).
                if (! awaitingBootLoader)
                    return;
                awaitingBootLoader = false;
                if (opened.wasOk())
                {
                    updateProgress (2);
                    enable ({ 0 }, false);
                    endStep();
                    return;
                }
                if (opened.getErrorMessage() == UpgradeFlow::Text::couldNotOpen (port))
                    showBox (Box::info, "Midi Device", opened.getErrorMessage());
                else
                    showBox (Box::warning, "Step 3", opened.getErrorMessage());
                updateProgress (1);
                enable ({ 0 }, true);
                endStep();
            });
        };
    }

    void UpgradeWizard::doStep3()
    {
        updateProgress (1);
        busy = true;
        after (500, [this] { chooseBootLoader(); });
    }

    void UpgradeWizard::chooseBootLoader()
    {
        makeHandlerIfNeeded();
        enable ({ 0, 1 }, false);

        // Without a request made here nothing was noted, and no port is another unit's.
        if (! bootLoaderChoice.use)
            bootLoaderChoice = session->chooseBootLoader (productId, {}, bootLoaderOpened());

        PortOffer offer;
        offer.appeared = [watch = bootLoaderChoice.watch] { return watch.portsNow().appeared; };
        offer.productName = Product::getName (productId);
        const auto chosen = front.choosePort (offer);
        if (! chosen)
        {
            updateProgress (1);
            enable ({ 0 }, true);
            endStep();
            return;
        }

        bootLoaderPortName = *chosen;

        if (bTest || PortNames::isBootLoaderChoice (bootLoaderPortName))
        {
            // The session opens it, or refuses a boot loader that was there before the request.
            awaitingBootLoader = true;
            bootLoaderChoice.use (bootLoaderPortName);
            return;
        }

        showBox (Box::warning, "Step 3", UpgradeFlow::Text::selectTheBootLoader());
        updateProgress (1);
        enable ({ 0 }, true);
        endStep();
    }

    void UpgradeWizard::doStep4()
    {
        // The dialogs run nested message loops, in which the button can be pressed again; the
        // catalogue and the download go on after the call has returned.
        if (recursionCheck || busy)
            return;
        const juce::ScopedValueSetter<bool> running (recursionCheck, true);

        updateProgress (2);
        enable ({ 0, 1 }, false);
        makeHandlerIfNeeded();

        if (! useServer)
        {
            chooseLocalFile();
            return;
        }

        busy = true;
        session->fetchCatalogue (productId, [this] (juce::Result, juce::ValueTree list)
        {
            post ([this, list] { showFirmwares (list); });
        });
    }

    void UpgradeWizard::showFirmwares (juce::ValueTree firmwares)
    {
        // Whatever went wrong with the server, the user can still pick a file.
        if (firmwares.getNumChildren() == 0)
        {
            chooseLocalFile();
            endStep();
            return;
        }

        notify();
        if (const auto chosen = front.chooseFirmware (firmwares))
            downloadFirmware (*chosen);
        else
            endStep();
    }

    void UpgradeWizard::downloadFirmware (const FirmwareChoice& choice)
    {
        // The image is read into memory, so the file can go as soon as the step ends.
        auto temporary = std::make_shared<juce::TemporaryFile>();
        firmwareFile = temporary->getFile();

        busy = true;
        session->download (choice.url, choice.sha256, temporary->getFile(), [this, temporary] (juce::Result downloaded)
        {
            const bool ok = downloaded.wasOk();
            post ([this, ok, temporary]
            {
                if (ok)
                    loadFirmware (temporary->getFile());
                else
                    showBox (Box::warning, "Firmware Donwload", UpgradeFlow::Text::downloadFailed);
                endStep();
            });
        });
    }

    void UpgradeWizard::chooseLocalFile()
    {
        notify();
        const auto chosen = front.chooseFirmwareFile (firmwareFile);
        if (! chosen)
            return;

        firmwareFile = *chosen;
        if (UpgradeFlow::isFirmwareFileFor (firmwareFile, getHandler()->getProductId()))
            loadFirmware (firmwareFile);
        else
            showBox (Box::warning, "Load File", UpgradeFlow::Text::notMatchingFirmware);
    }

    void UpgradeWizard::loadFirmware (const juce::File& file)
    {
        getHandler()->openProgram (file);
        updateProgress (3);
        enable ({ 0, 1 }, false);
    }

    void UpgradeWizard::doStep5()
    {
        updateProgress (3);
        enable ({ 0, 1 }, false);
        makeHandlerIfNeeded();
        protectUI (true);

        // The exchange and the wait for the device's return run on the session's worker; the
        // wizard shows what it posts and goes on with the rest of the step when it has ended.
        // The waits after it are timed continuations.
        busy = true;
        const int pid = getHandler()->getProductId();
        session->flash (selectedDeviceName, [this, pid] (UpgradeSession::Outcome outcome)
        {
            const auto returnText = outcome.result.wasOk() ? outcome.describeReturn (pid) : juce::String();
            post ([this, result = outcome.result, returnText] { finishUpgrade (result, returnText); });
        });
    }

    void UpgradeWizard::finishUpgrade (juce::Result result, juce::String returnText)
    {
        getHandler()->stop();
        const auto endText = Language::message (returnText.isNotEmpty() ? returnText : juce::String ("Firmware Upgrade"));

        // A close refused during the exchange is carried out now that it has ended.
        if (closeWhenEnded)
        {
            setStatus (endText);
            if (result.wasOk())
                showBox (Box::info, "Firmware Upgrade Success", UpgradeFlow::Text::upgraded);
            else
                showBox (Box::warning, "Firmware Upgrade Error", result.getErrorMessage());
            auto close = std::move (closeWhenEnded);
            closeWhenEnded = nullptr;
            endStep();
            close();
            return;
        }

        after (800, [this, result, returnText, endText]
        {
            // The device's return, or that it has not come back, stays on the status line.
            statusText = endText;
            progressText = {};
            notify();

            if (result.wasOk())
            {
                showBox (Box::info, "Firmware Upgrade Success", UpgradeFlow::Text::upgraded);
                after (600, [this, returnText]
                {
                    updateProgress (4);
                    endUpgrade (returnText);
                });
            }
            else
            {
                showBox (Box::warning, "Firmware Upgrade Error", result.getErrorMessage());
                endUpgrade (returnText);
            }
        });
    }

    void UpgradeWizard::endUpgrade (juce::String returnText)
    {
        after (300, [this, returnText]
        {
            protectUI (false);
            stepIndex = -1;
            progress = 0;
            updateButtonEnablement();
            after (600, [this, returnText]
            {
                selectedDeviceName = {};
                bootLoaderPortName = {};
                setStatus (Language::message (returnText.isNotEmpty() ? returnText : juce::String ("Firmware Upgrade")));
                endStep();
            });
        });
    }
} // namespace zelko
