#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** One settings file, read as JUCE reads it and written in the same format, but guarded both
    ways: JUCE's own save misses a short write (a disk that fills up at quit) and would rename the
    truncated file over the good one, so the file is written through SafeFile; and JUCE reads a
    file that is not in its binary format as XML, with a parser that some texts crash, so such a
    file is handed to it only when it passes the safe XML check; otherwise, or when it is larger
    than 1 MiB, it counts as damaged (nothing stored, replaced at the next write). A pipe, a
    device or a folder in the file's place is neither read nor ever replaced. */
class SettingsFile : public juce::PropertiesFile
{
public:
    SettingsFile (const juce::File& file, const Options& options);
    ~SettingsFile() override;

    bool write();
    bool writeIfNeeded() { return ! needsToBeSaved() || write(); }

    const juce::File& getTarget() const { return target; }

private:
    void timerCallback() override;
    bool mayReplaceTarget() const;

    const juce::File target;
};

/** The settings store: KDorn.conf in ZelkoAudio/KDorn, a common file and a user file.

    JUCE derives both files from the options alone, which on Linux puts the user file straight
    under the home folder; users expect it under $XDG_CONFIG_HOME, and tests need a folder of
    their own. So the two files are opened here, from the same options, and getCommonSettings
    below hides the base class's with the same rule: the common file, or the user file when the
    common one cannot be written (by the writer, which makes a new file beside it).

    With a folder given, the user file is FOLDER/KDorn.conf and the common file
    FOLDER/common/KDorn.conf. */
class Settings : public juce::ApplicationProperties
{
public:
    explicit Settings (const juce::File& folder = {});
    ~Settings();

    static juce::PropertiesFile::Options storageOptions();

    juce::File getUserFile() const { return userFile; }
    juce::File getCommonFile() const { return commonFile; }

    // Only the rule below picks a file; the base class's lookup would open JUCE's own paths.
    juce::PropertiesFile* getUserSettings() = delete;
    juce::PropertiesFile* getCommonSettings (bool returnUserPropsIfReadOnly);
    bool saveIfNeeded();
    void closeFiles();

private:
    void openFiles();

    juce::File userFile, commonFile;
    std::unique_ptr<SettingsFile> userProps, commonProps;
    int commonSettingsAreReadOnly = 0; // 0 not tested yet, 1 read-only, -1 writable

    JUCE_DECLARE_NON_COPYABLE (Settings)
};
