#include "Settings.h"

namespace
{
   #if JUCE_LINUX || JUCE_BSD
    juce::File userConfigFolder()
    {
        // Only an absolute XDG_CONFIG_HOME counts; anything else falls back to ~/.config.
        const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        if (juce::File::isAbsolutePath (xdg))
            return juce::File (xdg);
        return juce::File ("~/.config");
    }
   #endif

    juce::File defaultFile (bool common)
    {
        auto options = Settings::storageOptions();
        options.commonToAllUsers = common;

       #if JUCE_LINUX || JUCE_BSD
        if (! common)
            return userConfigFolder().getChildFile (options.folderName)
                                     .getChildFile (options.applicationName + options.filenameSuffix);
       #endif
        return options.getDefaultFile();
    }
} // namespace

Settings::Settings (const juce::File& folder)
{
    setStorageParameters (storageOptions());

    const auto name = storageOptions().applicationName + storageOptions().filenameSuffix;
    userFile = folder == juce::File() ? defaultFile (false) : folder.getChildFile (name);
    commonFile = folder == juce::File() ? defaultFile (true) : folder.getChildFile ("common").getChildFile (name);
}

Settings::~Settings()
{
    closeFiles();
}

juce::PropertiesFile::Options Settings::storageOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "KDorn";
    o.filenameSuffix = ".conf";
    o.folderName = "ZelkoAudio/KDorn";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = true;
    o.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.processLock = nullptr;
    return o;
}

void Settings::openFiles()
{
    auto o = storageOptions();

    if (userProps == nullptr)
    {
        o.commonToAllUsers = false;
        userProps = std::make_unique<juce::PropertiesFile> (userFile, o);
    }

    if (commonProps == nullptr)
    {
        o.commonToAllUsers = true;
        commonProps = std::make_unique<juce::PropertiesFile> (commonFile, o);
    }

    userProps->setFallbackPropertySet (commonProps.get());
}

juce::PropertiesFile* Settings::getUserSettings()
{
    if (userProps == nullptr)
        openFiles();

    return userProps.get();
}

juce::PropertiesFile* Settings::getCommonSettings (bool returnUserPropsIfReadOnly)
{
    if (commonProps == nullptr)
        openFiles();

    if (returnUserPropsIfReadOnly)
    {
        if (commonSettingsAreReadOnly == 0)
            commonSettingsAreReadOnly = commonProps->save() ? -1 : 1;

        if (commonSettingsAreReadOnly > 0)
            return userProps.get();
    }

    return commonProps.get();
}

bool Settings::saveIfNeeded()
{
    return (userProps == nullptr || userProps->saveIfNeeded())
        && (commonProps == nullptr || commonProps->saveIfNeeded());
}

void Settings::closeFiles()
{
    // The user file falls back on the common one, so it goes first.
    userProps.reset();
    commonProps.reset();
}
