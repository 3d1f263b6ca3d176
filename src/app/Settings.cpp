#include "Settings.h"
#include "BoundedFile.h"
#include "SafeFile.h"

#include "common/SafeXml.h"

#include <cstring>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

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

namespace
{
    constexpr int binaryMagic = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
    constexpr int compressedMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

    /** Whether PropertiesFile may read the file itself: in its binary formats with a count of
        pairs that is not negative. Anything else it would parse as XML, straight from the bytes,
        with a parser that some texts crash; a pipe or a device it would never finish reading. */
    bool binaryAndSafe (const juce::File& file)
    {
        if (BoundedFile::kindOf (file) != BoundedFile::Kind::regular || file.getSize() > BoundedFile::maxSize)
            return false;

        juce::FileInputStream in (file);
        if (! in.openedOk() || in.getTotalLength() == 0)
            return false;

        // JUCE counts the stored pairs down from the count it reads, which a negative count
        // makes overflow; such a file is damaged anyway.
        const int magic = in.readInt();
        if (magic == binaryMagic)
            return in.readInt() >= 0;
        if (magic == compressedMagic)
            return juce::GZIPDecompressorInputStream (&in, false).readInt() >= 0;
        return false;
    }

    /** A file in JUCE's XML property format, parsed from text that passed the safe check. */
    std::unique_ptr<juce::XmlElement> xmlProperties (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (BoundedFile::kindOf (file) != BoundedFile::Kind::regular || binaryAndSafe (file)
            || BoundedFile::read (file, data).failed())
            return nullptr;

        auto xml = SafeXml::parse (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
        return xml != nullptr && xml->hasTagName ("PROPERTIES") ? std::move (xml) : nullptr;
    }
} // namespace

namespace
{
    bool mayWrite (const juce::File& place)
    {
       #if JUCE_WINDOWS
        return place.hasWriteAccess();
       #else
        // Not File::hasWriteAccess, which says yes to root even on a read-only mount; a folder
        // must also be searchable to make a file in it.
        return ::access (place.getFullPathName().toRawUTF8(), place.isDirectory() ? W_OK | X_OK : W_OK) == 0;
       #endif
    }

    /** Whether SettingsFile::write could replace the file, asked without writing anything:
        nothing reaches the disk before quitting. The writer makes a new file beside the old one
        and renames it over, so the folder must take a new file, and an existing file must be
        writable too; a missing folder is made, so the nearest one that exists must take it. */
    bool canBeWritten (const juce::File& file)
    {
        // A pipe, a device or a folder in the file's place is never replaced (see SettingsFile).
        const auto kind = BoundedFile::kindOf (file);
        if (kind == BoundedFile::Kind::regular)
            return mayWrite (file) && mayWrite (file.getParentDirectory());
        if (kind != BoundedFile::Kind::missing)
            return false;

        auto place = file.getParentDirectory();
        while (! place.exists() && place.getParentDirectory() != place)
            place = place.getParentDirectory();
        return place.isDirectory() && mayWrite (place); // not a file where a folder must go
    }
} // namespace

SettingsFile::SettingsFile (const juce::File& file, const Options& options)
    : juce::PropertiesFile (binaryAndSafe (file) ? file : juce::File(), options), target (file)
{
    // The XML format is read here, as JUCE reads it, but from the text the safe check passed.
    if (auto xml = xmlProperties (file))
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            if (const auto name = e->getStringAttribute ("name"); name.isNotEmpty())
                getAllProperties().set (name, e->getFirstChildElement() != nullptr
                                                  ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                  : e->getStringAttribute ("val"));
}

bool SettingsFile::mayReplaceTarget() const
{
    // A pipe, a device or a folder where the file should be is someone else's, never ours to replace.
    const auto kind = BoundedFile::kindOf (target);
    return kind == BoundedFile::Kind::missing || kind == BoundedFile::Kind::regular;
}

SettingsFile::~SettingsFile()
{
    // Before the base class's destructor, which would otherwise save with JUCE's writer, even
    // (above all) after this write failed.
    writeIfNeeded();
    setNeedsToBeSaved (false);
}

bool SettingsFile::write()
{
    const juce::ScopedLock sl (getLock());

    if (! mayReplaceTarget() || ! target.getParentDirectory().createDirectory())
        return false;

    // What PropertiesFile writes for storeAsCompressedBinary: a magic number, then the count and
    // every key and value, compressed.
    juce::MemoryOutputStream data;
    data.writeInt (compressedMagic);
    {
        juce::GZIPCompressorOutputStream zipped (data, 9);
        const auto& props = getAllProperties();
        zipped.writeInt (props.size());
        // Each text up to its first zero byte and one zero, as the reader frames them. A text read
        // from a damaged file can hold bytes that are not UTF-8, for which writeString counts a
        // different length than it writes, and the pairs of keys and values would shift.
        auto writeText = [&zipped] (const juce::String& text)
        {
            const char* bytes = text.toRawUTF8();
            zipped.write (bytes, std::strlen (bytes) + 1);
        };

        for (int i = 0; i < props.size(); ++i)
        {
            writeText (props.getAllKeys()[i]);
            writeText (props.getAllValues()[i]);
        }
    }

    if (! SafeFile::replace (target, data.getData(), data.getDataSize()))
        return false;

    setNeedsToBeSaved (false);
    return true;
}

void SettingsFile::timerCallback()
{
    writeIfNeeded();
}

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
        userProps = std::make_unique<SettingsFile> (userFile, o);
    }

    if (commonProps == nullptr)
    {
        o.commonToAllUsers = true;
        commonProps = std::make_unique<SettingsFile> (commonFile, o);
    }

    userProps->setFallbackPropertySet (commonProps.get());
}

juce::PropertiesFile* Settings::getCommonSettings (bool returnUserPropsIfReadOnly)
{
    if (commonProps == nullptr)
        openFiles();

    if (returnUserPropsIfReadOnly)
    {
        if (commonSettingsAreReadOnly == 0)
            commonSettingsAreReadOnly = canBeWritten (commonFile) ? -1 : 1;

        if (commonSettingsAreReadOnly > 0)
            return userProps.get();
    }

    return commonProps.get();
}

bool Settings::saveIfNeeded()
{
    return (userProps == nullptr || userProps->writeIfNeeded())
        && (commonProps == nullptr || commonProps->writeIfNeeded());
}

void Settings::closeFiles()
{
    // The user file falls back on the common one, so it goes first.
    userProps.reset();
    commonProps.reset();
}
