#include "MainApp.h"

#include "AppOptions.h"
#include "NativeWindowSize.h"
#include "SingleInstance.h"

#include "app/SteloPlus.h"
#include "devices/VirtualDevices.h"
#include "midi/NamingTables.h"
#include "ports/MidiPorts.h"
#include "ui/ContentComponent.h"
#include "zelko/FirmwareServer.h"

#include <LumoBuildConfig.h>

#include <iostream>

MainApp::MainApp() = default;

MainApp::~MainApp()
{
    mainWindow = nullptr;
}

const juce::String MainApp::getApplicationName()
{
    return "K-Dorn Lumo";
}

const juce::String MainApp::getApplicationVersion()
{
    return juce::String ("V") + LumoBuild::version;
}

bool MainApp::moreThanOneInstanceAllowed()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE's own test here uses one machine-wide lock and never hands over; SingleInstance decides.
    return true;
#else
    return false;
#endif
}

void MainApp::refuseToStart (const juce::String& message, int status)
{
    if (message.isNotEmpty())
        std::cerr << "kdorn-lumo: " << message << std::endl;
    setApplicationReturnValue (status);
    quit();
}

void MainApp::initialise (const juce::String&)
{
    AppOptions options;
    const auto parsed = AppOptions::parse (getCommandLineParameterArray(), options);
    if (parsed.failed())
    {
        std::cerr << "kdorn-lumo: " << parsed.getErrorMessage() << "\n\n" << AppOptions::usage();
        refuseToStart ({}, 2);
        return;
    }
    if (options.showHelp || options.showVersion)
    {
        std::cout << (options.showHelp ? juce::String (AppOptions::usage()) : "kdorn-lumo " + juce::String (LumoBuild::version) + "\n");
        refuseToStart ({}, 0);
        return;
    }

    if (options.settingsDir != juce::File())
        SteloPlus::setSettingsFolder (options.settingsDir);

#if JUCE_LINUX || JUCE_BSD
    singleInstance = std::make_unique<SingleInstance> (juce::SystemStats::getLogonName() + "|" + options.settingsDir.getFullPathName(),
                                                       [this] { anotherInstanceStarted ({}); });
    if (! singleInstance->claim())
    {
        singleInstance = nullptr;
        refuseToStart ({}, 0);
        return;
    }
#endif

    if (options.virtualDevices)
    {
        const auto installed = VirtualDevices::install (options.virtualFault);
        if (installed.failed())
            return refuseToStart ("--virtual-fault: " + installed.getErrorMessage(), 2);
    }
    if (options.midiTrace != juce::File() && ! MidiPorts::setTraceFile (options.midiTrace))
        return refuseToStart ("--midi-trace: cannot write " + options.midiTrace.getFullPathName(), 2);
    if (options.firmwareServer.isNotEmpty())
    {
        const auto set = zelko::FirmwareServer::setBaseUrl (options.firmwareServer);
        if (set.failed())
            return refuseToStart ("--firmware-server: " + set.getErrorMessage(), 2);
    }

    fillProgramTable();
    initializeApplication();
    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " " + getApplicationVersion());
}

void MainApp::initializeApplication()
{
    SteloPlus::singletonHolder.get();
}

void MainApp::shutdown()
{
    mainWindow = nullptr;

    if (SteloPlus::singletonHolder.instance != nullptr)
        SteloPlus::singletonHolder.deleteInstance();

    MidiPorts::setTraceFile ({});
    VirtualDevices::uninstall();
    singleInstance = nullptr;
}

void MainApp::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr)
    {
        mainWindow->setMinimised (false);
        mainWindow->toFront (true);
    }
}

void MainApp::systemRequestedQuit()
{
    quit();
}

//==============================================================================
MainApp::MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colour (0xffeeeeee), juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new ContentComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    setResizable (false, false);
    NativeWindowSize::keepFixed (*this);

    // Keys go to the panel from the start (R, F1), and through it to this window (Escape).
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
}

MainApp::MainWindow::~MainWindow() = default;

void MainApp::MainWindow::paint (juce::Graphics& g)
{
    juce::DocumentWindow::paint (g);

    // On X11 the first paint places the native window once more, which drops its size limits.
    if (! sizeLimitsRenewed)
    {
        sizeLimitsRenewed = true;
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainWindow> (this)]
                                         {
                                             if (safe != nullptr)
                                                 NativeWindowSize::keepFixed (*safe);
                                         });
    }
}

bool MainApp::MainWindow::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        juce::JUCEApplicationBase::quit();
        return true;
    }
    return juce::Component::keyPressed (key);
}

void MainApp::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
