/*
 * Keeps the editor's state for one run: a map for each mode with one of them current, the chosen
 * output, and the messages last sent to each port. At the start it builds factory maps and lays
 * the stored ones over them; at the end it puts everything back into the settings. Opening a file
 * replaces its mode's map, makes that mode current and copies channels and values into the device
 * image. Both ways of sending end in one function that finds the port, opens it and records the
 * bytes. The settings folder and the restore switch have to be set before the instance is created.
 */
#include "SteloPlus.h"

#include "MappingFile.h"
#include "Settings.h"

#include "midi/DeviceImage.h"
#include "midi/Messages.h"
#include "ports/MidiPorts.h"

#include <map>

// The last argument allows one creation per run: once the instance is deleted, get() returns null,
// which SendAll::Job tests for.
juce::SingletonHolder<SteloPlus, juce::CriticalSection, true> SteloPlus::singletonHolder;

namespace
{
    // Set before the instance exists; read once by its constructor and destructor.
    juce::File settingsFolder;
    // When false, the run starts from factory maps, and stored settings are neither read nor
    // written.
    bool restoreSettings = true;

    // Property of the modes tree holding the current mode's slug, so it is stored and restored
    // together with the maps.
    const juce::Identifier currentProperty ("current");
    const juce::String modesKey ("modes");
    const juce::String lastFolderKey ("lastFolder");
    const juce::String lastSentKey ("lastSent");
    const juce::String languageKey ("language");

    // Gives two digits per byte with spaces between, as messageFromHex splits them: the bytes 10
    // and 127 become "0A 7F".
    juce::String hexOf (const MappingMessage& m)
    {
        return juce::String::toHexString (m.data(), (int) m.size()).toUpperCase();
    }

    std::optional<MappingMessage> messageFromHex (const juce::String& text)
    {
        juce::StringArray parts;
        parts.addTokens (text, " ", {});
        MappingMessage m {};
        if (parts.size() != (int) m.size())
            return std::nullopt;
        for (int i = 0; i < parts.size(); ++i)
        {
            // getHexValue32 skips characters that are not hex digits, so they are refused first.
            // The length test keeps the cast from dropping digits: "1F0" would otherwise become
            // F0.
            if (parts[i].length() != 2 || ! parts[i].containsOnly ("0123456789ABCDEFabcdef"))
                return std::nullopt;
            m[(size_t) i] = (std::uint8_t) parts[i].getHexValue32();
        }
        // Well-formed hex is not enough; the bytes must also pass the check for mapping messages.
        if (Messages::checkMapping (m.data(), (int) m.size()).failed())
            return std::nullopt;
        return m;
    }
} // namespace

struct SteloPlus::Impl
{
    // The factory maps come first, so a mode whose stored map is missing or unusable still has
    // one.
    Impl() : settings (settingsFolder), modes (Tags::modes)
    {
        createDefaultMaps();
        if (restoreSettings)
            restoreMaps();
    }

    virtual ~Impl() = default;

    void createDefaultMaps()
    {
        if (modes.getNumChildren() > 0)
            return;

        for (int m = 0; m < CtMode::count; ++m)
            modes.appendChild (createDefaultMapFor (m), nullptr);

        setCurrentMode (0);
    }

    juce::ValueTree createDefaultMapFor (CtMode mode)
    {
        return SteloPlus::createFactoryMap (mode);
    }

    // Returns a handle onto the map inside modes, or an invalid tree when no map has this slug.
    juce::ValueTree findMode (CtMode mode)
    {
        return modes.getChildWithProperty (Tags::mode, CtMode::slugForType (mode.type));
    }

    // The handle and the property have to change together: the handle serves this run, the
    // property is what the next start and restoreModes read.
    void setCurrentMode (CtMode mode)
    {
        currentMap = findMode (mode);
        modes.setProperty (currentProperty, CtMode::slugForType (mode.type), nullptr);
    }

    /** Puts a checked map in the place of its mode's map, keeping the order of the maps. */
    void replaceMap (const juce::ValueTree& map)
    {
        // Leaves currentMap alone, which may still refer to the map removed here. Callers
        // therefore call setCurrentMode afterwards.
        const auto old = findMode (CtMap (map).getCtMode());
        const int index = modes.indexOf (old);
        if (index >= 0)
            modes.removeChild (index, nullptr);
        // With index 2 the new map lands at 2 again; when the mode had no map, index is -1 and
        // addChild appends.
        modes.addChild (map, index, nullptr);
    }

    void saveSettings()
    {
        if (! restoreSettings)
            return;

        // restoreMaps asks in the same way, so reading and writing choose between the common and
        // the user file by one rule.
        auto* props = settings.getCommonSettings (true);
        if (props == nullptr)
            return;

        if (auto xml = modes.createXml())
            props->setValue (modesKey, xml.get());
        if (lastFolder != juce::File())
            props->setValue (lastFolderKey, lastFolder.getFullPathName());
        if (language.isNotEmpty())
            props->setValue (languageKey, language);

        // What each port was last sent, per mode, so that the unsent mark holds across runs.
        juce::XmlElement sent (lastSentKey);
        for (const auto& [port, byMode] : lastSent)
        {
            auto* e = sent.createNewChildElement ("port");
            e->setAttribute ("name", port);
            // A mode never sent to this port gets no attribute and so reads back as not sent.
            for (int m = 0; m < CtMode::count; ++m)
                if (byMode[(size_t) m].has_value())
                    e->setAttribute (CtMode::slugForType (m), hexOf (*byMode[(size_t) m]));
        }
        if (! lastSent.empty())
            props->setValue (lastSentKey, &sent);

        // Holds only what changed in this run, so other stored keys keep their values. An empty
        // value removes its key.
        for (const auto& [key, value] : preferences)
            if (value.isEmpty())
                props->removeValue (key);
            else
                props->setValue (key, value);
    }

    juce::String getPreference (const juce::String& key)
    {
        // A change from this run wins over the stored value, even when it is empty.
        if (const auto changed = preferences.find (key); changed != preferences.end())
            return changed->second;
        auto* props = restoreSettings ? settings.getCommonSettings (true) : nullptr;
        return props != nullptr ? props->getValue (key) : juce::String();
    }

    void restoreLastSent (juce::PropertiesFile& props)
    {
        const auto stored = MappingFile::parse (props.getValue (lastSentKey));
        if (stored == nullptr || ! stored->hasTagName (lastSentKey))
            return;
        for (auto* e : stored->getChildWithTagNameIterator ("port"))
        {
            const auto port = e->getStringAttribute ("name");
            if (port.isEmpty())
                continue;
            for (int m = 0; m < CtMode::count; ++m)
                if (const auto message = messageFromHex (e->getStringAttribute (CtMode::slugForType (m)));
                    message.has_value() && (*message)[ImageOffset::modeNumber] == m)
                    lastSent[port][(size_t) m] = message;
        }
    }

    /** Reads back what saveSettings wrote. Each map is checked like a loaded mapping file; anything
        unusable leaves that mode's factory map, and nothing here stops the start. */
    void restoreMaps()
    {
        auto* props = settings.getCommonSettings (true);
        if (props == nullptr)
            return;

        if (const auto folder = props->getValue (lastFolderKey); juce::File::isAbsolutePath (folder))
            lastFolder = juce::File (folder);
        language = props->getValue (languageKey);
        // Done before the maps, because an unusable maps entry returns early and would otherwise
        // lose the send history too.
        restoreLastSent (*props);

        const auto stored = MappingFile::parse (props->getValue (modesKey));
        if (stored == nullptr || ! stored->hasTagName (Tags::modes.toString()))
            return;

        for (auto* element : stored->getChildIterator())
        {
            juce::ValueTree map;
            // The stored order does not matter, as each map goes to its own mode's place. Of two
            // maps for one mode the later one stays.
            if (MappingFile::check (*element, map).wasOk())
                replaceMap (map);
        }

        // Must follow the loop, since currentMap may still refer to a factory map that was just
        // replaced. An unknown slug selects mode 0.
        setCurrentMode (CtMode::fromSlug (stored->getStringAttribute (currentProperty.toString())).value_or (CtMode (0)));
    }

    juce::Result openFile (const juce::File& file)
    {
        juce::ValueTree map;
        const auto checked = MappingFile::read (file, map);
        // Nothing has changed up to here, so a file that fails leaves maps, current mode and image
        // as they were.
        if (checked.failed())
            return checked;

        replaceMap (map);
        const CtMap loaded (map);
        setCurrentMode (loaded.getCtMode());

        // Brings only channels and values into the image; MappingEditor::loadFile stabilizes
        // afterwards for the mode number and message type.
        for (int id = 1; id <= CtMap::numControls; ++id)
        {
            const auto control = loaded.getControlById (id);
            DeviceImage::setChan (id, control.getProperty (Tags::chan, 1));
            DeviceImage::setValue (id, control.getProperty (Tags::value, 0));
        }
        return juce::Result::ok();
    }

    juce::Result sendCurrentMapping()
    {
        const auto mode = CtMap (currentMap).getCtMode();
        const auto start = Messages::makeStart (mode.type);
        MappingMessage bytes;
        // Copies into the fixed-size form that sendMessage takes, so this route shares its port
        // lookup and its record of sent bytes.
        std::copy (start.getRawData(), start.getRawData() + imageSize, bytes.begin());
        return sendMessage (bytes);
    }

    juce::Result sendMessage (const MappingMessage& bytes)
    {
        if (outputDevice.isEmpty())
            return juce::Result::fail ("No device selected");

        auto& midi = MidiPorts::service();
        // Looked up again for each message, so a unit unplugged since the last send is reported
        // here and a stale index is never used.
        const int index = indexOfChosenOutput (midi.getOutputs());
        if (index < 0)
            return juce::Result::fail (outputDevice + ": device does not exist");

        auto port = midi.openOutput (index);
        if (port == nullptr)
            return juce::Result::fail (outputDevice + ": could not open device");

        port->sendMessageNow (juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0));
        // Recorded once the bytes are handed to the port; no answer from the device is awaited.
        // The entry is filed under the chosen name, and a mode number beyond the table is sent but
        // not recorded.
        if (const int m = bytes[ImageOffset::modeNumber]; m < CtMode::count)
            lastSent[outputDevice][(size_t) m] = bytes;
        return juce::Result::ok();
    }

    /** The chosen unit: by the system's identifier while the system keeps it, else by its shown
        name (a unit plugged in again, whose identifier changed, takes the lowest free number). */
    int indexOfChosenOutput (const std::vector<MidiPorts::Port>& outputs) const
    {
        // The whole list is searched by identifier before any name counts. With "Unit" and
        // identifier b chosen, a list of "Unit"/c and "Unit 2"/b gives index 1, not 0.
        if (outputIdentifier.isNotEmpty())
            for (size_t i = 0; i < outputs.size(); ++i)
                if (outputs[i].identifier == outputIdentifier)
                    return (int) i;
        for (size_t i = 0; i < outputs.size(); ++i)
            if (outputs[i].name == outputDevice)
                return (int) i;
        return -1;
    }

    Settings settings;
    juce::String outputDevice, outputIdentifier;
    juce::ValueTree modes;
    // A handle onto one child of modes, not a copy, so edits made through it are saved with the
    // rest.
    juce::ValueTree currentMap;
    juce::File lastFolder;
    juce::String language;
    // Keyed by the port's shown name, then indexed by mode type.
    std::map<juce::String, std::array<std::optional<MappingMessage>, CtMode::count>> lastSent;
    std::map<juce::String, juce::String> preferences; // changed in this run, written at quit
};

//==============================================================================
SteloPlus::SteloPlus() : impl (std::make_unique<Impl>()) {}

SteloPlus::~SteloPlus()
{
    // Has to come before the reset, which destroys the state and the store it is saved into.
    impl->saveSettings();
    impl.reset(); // the settings store writes its files as it goes
    // Makes the holder forget this object, so that it keeps no dangling pointer.
    singletonHolder.clear (this);
}

CtMode SteloPlus::getCurrentCtMode() const
{
    return CtMap (impl->currentMap).getCtMode();
}

// Switches the map only; the device image is left as it is.
void SteloPlus::setCtMode (CtMode mode)
{
    impl->setCurrentMode (mode);
}

void SteloPlus::setCurrentOutputDevice (const juce::String& portName)
{
    // The name is kept even when no such port is present. The identifier then stays empty and
    // sending goes by name, so a port that appears later is still found.
    impl->outputDevice = portName;
    impl->outputIdentifier = {};
    if (portName.isNotEmpty())
        for (const auto& port : MidiPorts::service().getOutputs())
            if (port.name == portName)
            {
                impl->outputIdentifier = port.identifier;
                break;
            }
}

juce::String SteloPlus::getCurrentOutputDevice() const
{
    return impl->outputDevice;
}

CtMap SteloPlus::getCurrentMap() const
{
    return CtMap (impl->currentMap);
}

// A ValueTree shares its data, so callers get the live maps; use createCopy to keep an older
// state.
juce::ValueTree SteloPlus::getModes() const
{
    return impl->modes;
}

void SteloPlus::restoreModes (const juce::ValueTree& copy)
{
    // In place, so that handles onto the modes tree stay valid; the copy itself stays untouched.
    impl->modes.copyPropertiesAndChildrenFrom (copy.createCopy(), nullptr);
    // The children were replaced, so currentMap refers to a detached map until it is looked up
    // again from the restored property.
    impl->setCurrentMode (CtMode::fromSlug (impl->modes.getProperty (currentProperty).toString()).value_or (CtMode (0)));
}

juce::Result SteloPlus::openFile (const juce::File& file)
{
    return impl->openFile (file);
}

juce::Result SteloPlus::saveCurrentMapping (const juce::File& file)
{
    return MappingFile::write (impl->currentMap, file);
}

juce::Result SteloPlus::sendCurrentMapping()
{
    return impl->sendCurrentMapping();
}

juce::Result SteloPlus::sendMessage (const MappingMessage& message)
{
    return impl->sendMessage (message);
}

std::optional<MappingMessage> SteloPlus::getLastSent (const juce::String& portName, CtMode mode) const
{
    const auto found = impl->lastSent.find (portName);
    // The type indexes a fixed array, so it is checked first. Empty also means that the port is
    // known but this mode was never sent to it.
    if (found == impl->lastSent.end() || mode.type < 0 || mode.type >= CtMode::count)
        return std::nullopt;
    return found->second[(size_t) mode.type];
}

juce::File SteloPlus::getLastFolder() const
{
    return impl->lastFolder;
}

void SteloPlus::setLastFolder (const juce::File& folder)
{
    impl->lastFolder = folder;
}

juce::String SteloPlus::getLanguage() const
{
    return impl->language;
}

void SteloPlus::setLanguage (const juce::String& choice)
{
    impl->language = choice;
}

juce::ValueTree SteloPlus::createFactoryMap (CtMode mode)
{
    // A factory mode's map holds its template, as choosing the mode shows and sends it.
    const CtMap map (mode);
    // User modes and negative types have no template applied and keep the values CtMap gives them.
    if (! mode.isUserMode() && mode.type >= 0)
        for (int id = 1; id <= CtMap::numControls; ++id)
            map.getControlById (id).setProperty (Tags::value, (int) arr0ForMoid[mode.type][ImageOffset::values + DeviceImage::slotFor (id)],
                                                 nullptr);
    return map.getTree();
}

juce::String SteloPlus::getPreference (const juce::String& key) const
{
    return impl->getPreference (key);
}

void SteloPlus::setPreference (const juce::String& key, const juce::String& value)
{
    // Visible to getPreference at once, but handed to the settings only by saveSettings.
    impl->preferences[key] = value;
}

void SteloPlus::setSettingsFolder (const juce::File& folder)
{
    // Has no effect on an existing instance, whose constructor has already taken its copy.
    settingsFolder = folder;
}

void SteloPlus::setRestoreSettings (bool shouldRestore)
{
    restoreSettings = shouldRestore;
}
