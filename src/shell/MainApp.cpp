#include "MainApp.h"

#include "AppOptions.h"
#include "HandOver.h"
#include "window/NativeWindow.h"
#include "SingleInstance.h"

#include "app/SteloPlus.h"
#include "window/FixedWindowSize.h"
#include "language/Language.h"
#include "midi/NamingTables.h"
#include "ports/MidiPorts.h"
#include "ui/ContentComponent.h"
#include "ui/ScaleChoice.h"

#include <BinaryData.h>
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
        std::cout << (options.showHelp ? AppOptions::usage() : "kdorn-lumo " + juce::String (LumoBuild::version) + "\n");
        refuseToStart ({}, 0);
        return;
    }

    if (options.settingsDir != juce::File())
        SteloPlus::setSettingsFolder (options.settingsDir);

#if JUCE_LINUX || JUCE_BSD
    singleInstance = std::make_unique<SingleInstance> (juce::SystemStats::getLogonName() + "|" + options.settingsDir.getFullPathName(),
                                                       [this] (const juce::File& file) { bringForward (file); });
    const auto claimed = singleInstance->claim (options.fileToOpen);
    if (claimed != SingleInstance::Claim::mine)
    {
        singleInstance = nullptr;
        if (claimed == SingleInstance::Claim::handedOver)
            refuseToStart ({}, 0);
        else
            refuseToStart ("another K-Dorn Lumo is running but did not answer", 1);
        return;
    }
#endif

    if (const auto applied = options.apply(); applied.failed())
        return refuseToStart (applied.getErrorMessage(), 2);

    // The editor lives long: a unit keeps its shown name while it stays plugged in.
    MidiPorts::keepUnitNumbers (true);
    fillProgramTable();
    initializeApplication();
    // Before the first window: every text is translated as it is made, and set to fit its box.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    if (options.language.isNotEmpty())
        Language::use (options.language, "--language");
    else
        Language::use (SteloPlus::singletonHolder.get()->getLanguage(), "the settings' language");
    ScaleChoice::startUp (options.scale);
    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " " + getApplicationVersion());
    if (options.fileToOpen != juce::File())
        mainWindow->openMappingFile (options.fileToOpen);
}

void MainApp::initializeApplication()
{
    SteloPlus::singletonHolder.get();
}

void MainApp::shutdown()
{
    handOver = nullptr;
    mainWindow = nullptr;

    if (SteloPlus::singletonHolder.instance != nullptr)
        SteloPlus::singletonHolder.deleteInstance();

    GlobalOptions::release();
    singleInstance = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MainApp::anotherInstanceStarted (const juce::String& commandLine)
{
    // macOS and Windows: a second start's arguments, or a file the system asks us to open.
    juce::StringArray args;
    args.addTokens (commandLine, true);
    args.trim();
    args.removeEmptyStrings();
    for (auto& a : args)
        a = a.unquoted();

    AppOptions options;
    AppOptions::parse (args, options);
    bringForward (options.fileToOpen);
}

void MainApp::bringForward (const juce::File& fileToOpen)
{
    if (mainWindow == nullptr)
        return;

    if (handOver == nullptr)
        handOver = std::make_unique<HandOver> (HandOver::Target {
            [this]
            {
                mainWindow->setMinimised (false);
                mainWindow->toFront (true);
                NativeWindow::raise (*mainWindow);
            },
            [this] (const juce::File& file) { mainWindow->openMappingFile (file); },
            [] (juce::Component& dialog)
            {
                if (auto* window = dialog.getTopLevelComponent(); window->isOnDesktop())
                {
                    window->toFront (true);
                    NativeWindow::raise (*window);
                }
            } });
    handOver->request (fileToOpen);
}

void MainApp::systemRequestedQuit()
{
    quit();
}

//==============================================================================
MainApp::MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colour (0xffeeeeee), juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    // Both of these recreate the native window; done before it is shown, the window manager
    // only ever sees the final one, with its size limits in place when it maps it.
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    // Not resized to fit the panel: the window's logical size may be a pixel off the panel's,
    // as its client area is held in physical pixels.
    auto* panel = new ContentComponent();
    contentSize = { panel->getWidth(), panel->getHeight() };
    centreWithSize (contentSize.x, contentSize.y);
    setContentOwned (panel, false);
    FixedWindowSize::keep (*this);

    // The title bar is the system's, so the icon goes to the native window itself.
    const auto icon = juce::ImageCache::getFromMemory (BinaryData::com_zelkoaudio_KDornLumo128_png,
                                                       BinaryData::com_zelkoaudio_KDornLumo128_pngSize);
    setIcon (icon);
    if (auto* peer = getPeer())
        peer->setIcon (icon);
    setVisible (true);

    // Keys go to the panel from the start (R, F1), and through it to this window (Escape).
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
}

MainApp::MainWindow::~MainWindow() = default;

void MainApp::MainWindow::openMappingFile (const juce::File& file)
{
    if (auto* content = dynamic_cast<ContentComponent*> (getContentComponent()))
        content->openMappingFile (file);
}

void MainApp::MainWindow::resized()
{
    juce::DocumentWindow::resized();
    if (auto* content = getContentComponent())
        content->setSize (contentSize.x, contentSize.y);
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
