#pragma once

#include "support/Environment.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageThreadWatchdog.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedPrompts.h"
#include "support/Waits.h"

#include "devices/VirtualDevices.h"
#include "upgrade/BootLoaderMessages.h"
#include "widgets/PortChooser.h"
#include "upgrade/FirmwareServer.h"
#include "zelko/FirmwareUpgrade.h"
#include "upgrade/UpgradeHistory.h"
#include "zelko/FirmwareUpgradeComponent.h"
#include "upgrade/BootLoaderHandler.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <thread>

namespace wizard
{
    inline double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** Generous: a loaded two-core machine under the sanitizers is slow. */
    constexpr int eventDeadlineMs = 20000;

    /** For the longest waits: as long as the test may run, less a margin, so that a miss fails
        with a message before CTest kills the test. */
    constexpr int withinTestLimitMs() { return (LUMO_TEST_TIMEOUT_S - 20) * 1000; }

    /** The box that ends an upgrade that worked, as boxes() lists it. */
    inline constexpr const char* upgraded = "Firmware Upgrade Success|Your firmware has been upgraded!";

    /** The test's own wait, with the message loop held: no flow's time. */
    inline bool waitFor (const std::function<bool()>& condition, int ms = eventDeadlineMs)
    {
        const MessageThreadWatchdog::Pause pause;
        return waitOffMessageThread (condition, ms);
    }

    /** Runs the message loop until `condition` holds: what the wizard's worker posts arrives so. */
    inline bool runUntil (const std::function<bool()>& condition, int ms = eventDeadlineMs)
    {
        const MessageThreadWatchdog::Watch watch ("the message loop");
        return runLoopUntil (condition, ms);
    }

    /** No pauses between steps, and short boot-loader slices so that time-outs come quickly. */
    inline zelko::WizardTiming fastTiming()
    {
        zelko::WizardTiming t;
        t.sleepScale = 0;
        t.session = zelko::UpgradeSession::Timing::fast();
        t.session.download.connectionTimeoutMs = 2000;
        t.session.download.deadlineMs = 5000;
        return t;
    }

    /** The wizard's dialog, kept off the desktop; it records every title it is given. */
    struct Host : juce::DialogWindow
    {
        Host() : juce::DialogWindow ("Firmware Upgrade", juce::Colours::lightgrey, true, false) {}

        void setName (const juce::String& name) override
        {
            titles.add (name);
            juce::DialogWindow::setName (name);
        }

        juce::StringArray titles;
    };

    /** A chooser answer: the port chooser's OK with `name` as its choice. */
    inline std::function<int (juce::Component&)> pickPort (const juce::String& name)
    {
        return [name] (juce::Component& c)
        {
            auto* chooser = dynamic_cast<zelko::DeviceSelectComponent*> (&c);
            if (chooser == nullptr)
                return 0;
            chooser->deviceName = name;
            return 1;
        };
    }

    /** Step 3's answer: the boot loader's port, once the restarted device shows it. */
    inline std::function<int (juce::Component&)> pickBootLoader()
    {
        return [] (juce::Component& c)
        {
            if (VirtualDevices::bootLoader() != nullptr)
            {
                const MessageThreadWatchdog::Pause pause; // the user waits for the port to show
                VirtualDevices::bootLoader()->waitUntilAttached (true, eventDeadlineMs);
            }
            return pickPort (zelko::bootLoaderPortName) (c);
        };
    }

    inline std::function<int (juce::Component&)> okay()
    {
        return [] (juce::Component&) { return 1; };
    }

    inline std::vector<std::uint8_t> makeImage (size_t size, int seed = 4711)
    {
        std::vector<std::uint8_t> bytes (size);
        juce::Random random (seed);
        for (auto& b : bytes)
            b = (std::uint8_t) random.nextInt (256);
        return bytes;
    }

    /** The step buttons as a pattern: the initial of each enabled one, "-" for each disabled one. */
    inline std::string enabledButtons (zelko::FirmwareUpgradeComponent& panel)
    {
        std::string s;
        for (int i = 0; i < 5; ++i)
            s += panel.getButton (i).isEnabled() ? "CEAFU"[i] : '-';
        return s;
    }

    /** A wizard panel in its dialog, with scripted prompts, the emulated devices and a folder for files. */
    class WizardTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (dir.isDirectory());
            // The upgrade history goes to the test's folder, never to the tester's.
#if JUCE_WINDOWS
            setenv ("LOCALAPPDATA", dir.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
#else
            setenv ("XDG_STATE_HOME", dir.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
#endif
        }

        juce::File historyFile() const { return dir.getChildFile ("state/ZelkoAudio/KDorn/upgrades.log"); }

        void TearDown() override
        {
            closeWizard();
            VirtualDevices::uninstall();
            MidiPorts::install (nullptr);
            zelko::FirmwareServer::reset();
            zelko::bTest = false;
            zelko::_mac_major = 0;
            dir.deleteRecursively();
        }

        /** The boot loader answers sooner than a device; it takes messages no faster. */
        void installDevices (const juce::String& fault = {}, BootLoaderDevice::Timing timing = BootLoaderDevice::Timing::fast())
        {
            ASSERT_TRUE (VirtualDevices::install (fault, timing).wasOk()) << fault;
        }

        void openWizard (int productId = 81, bool useServer = true, zelko::WizardTiming timing = fastTiming())
        {
            // Nothing sets _mac_major here: the engine does, before every exchange.
            panel = std::make_unique<zelko::FirmwareUpgradeComponent> (productId, useServer, timing);
            host.setContentNonOwned (panel.get(), true);
        }

        void closeWizard()
        {
            const MessageThreadWatchdog::Watch watch ("closing the wizard");
            host.clearContentComponent();
            panel.reset();
        }

        /** Presses a step button, which must be enabled, and lets the step's work run to its end. */
        void click (int index)
        {
            const MessageThreadWatchdog::Watch watch ("step " + std::to_string (index + 1));
            clickOnly (index);
            ASSERT_TRUE (runUntil ([this] { return ! panel->isBusy(); })) << "step " << index + 1 << " did not end";
        }

        /** Step 3 as its button runs it, to the end of its continuations. */
        void step3()
        {
            const MessageThreadWatchdog::Watch watch ("step 3");
            panel->doStep3();
            ASSERT_TRUE (runUntil ([this] { return ! panel->isBusy(); })) << "step 3 did not end";
        }

        /** Step 4 as its button runs it, to the end of its download. */
        void step4()
        {
            const MessageThreadWatchdog::Watch watch ("step 4");
            panel->doStep4();
            ASSERT_TRUE (runUntil ([this] { return ! panel->isBusy(); })) << "the download did not end";
        }

        /** Presses a step button and returns while its work may still run. */
        void clickOnly (int index)
        {
            const MessageThreadWatchdog::Watch watch ("step " + std::to_string (index + 1) + "'s click");
            auto& button = panel->getButton (index);
            ASSERT_TRUE (button.isEnabled()) << "button " << index << " is disabled: " << enabledButtons (*panel);
            panel->buttonClicked (&button);
        }

        /** Serves a catalogue naming one K-Dorn image, and the image. */
        void serveFirmware (const std::vector<std::uint8_t>& bytes)
        {
            ASSERT_TRUE (server.isRunning());
            ASSERT_TRUE (zelko::FirmwareServer::setBaseUrl (server.getBaseUrl()).wasOk());
            server.serveText ("firmware.xml",
                              "<firmwares><fw pid=\"79\" name=\"TrivoPro\" version=\"2.0\" fw=\"trivo/trivo_pro_ex_2.bin\"/>"
                              "<fw pid=\"81\" name=\"K-Dorn\" version=\"2.1\" fw=\"kdorn/k_dorn_2.1.bin\"/></firmwares>");
            LoopbackHttpServer::Route image;
            image.bodyFile = writeFile ("served.bin", bytes);
            server.serve ("kdorn/k_dorn_2.1.bin", image);
        }

        juce::File writeFile (const juce::String& name, const std::vector<std::uint8_t>& bytes)
        {
            auto file = dir.getChildFile (name);
            file.replaceWithData (bytes.data(), bytes.size());
            return file;
        }

        /** Steps 1 to 3 against the emulated K-Dorn: the wizard ends up on the boot loader's ports. */
        void connectToBootLoader()
        {
            prompts.dialogAnswers.push_back (pickPort (KDornDevice::portName));
            click (0);
            ASSERT_EQ (panel->getStepIndex(), 0);
            click (1);
            ASSERT_EQ (panel->getStepIndex(), 1);
            prompts.dialogAnswers.push_back (pickBootLoader());
            click (2);
            ASSERT_EQ (panel->getStepIndex(), 2);
        }

        bool flashHolds (const std::vector<std::uint8_t>& bytes) const
        {
            const auto flash = VirtualDevices::bootLoader()->getFlash();
            return flash.size() >= bytes.size() && std::equal (bytes.begin(), bytes.end(), flash.begin());
        }

        /** The message boxes shown so far, as "title|text". */
        juce::StringArray boxes() const
        {
            juce::StringArray result;
            for (const auto& s : prompts.shown)
                if (s.what == ScriptedPrompts::What::messageModal)
                    result.add (s.title + "|" + s.text);
            return result;
        }

        // First, so that it outlives the close-down in TearDown.
        MessageThreadWatchdog watchdog;
        ScriptedPrompts prompts;
        LoopbackHttpServer server;
        Host host;
        std::unique_ptr<zelko::FirmwareUpgradeComponent> panel;
        juce::File dir = makeScratchFolder ("wizard");
    };
} // namespace wizard
