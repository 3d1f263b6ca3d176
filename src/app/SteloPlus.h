#pragma once

#include "midi/Messages.h"
#include "model/CtMap.h"

#include <optional>

#include <juce_events/juce_events.h>

/** The process-wide editor state: the maps of all seven modes, the current mode, the chosen
    output port, mapping files and the transfer to the controller. Created once per run. */
class SteloPlus
{
public:
    SteloPlus();
    virtual ~SteloPlus();

    CtMode getCurrentCtMode() const;
    void setCtMode (CtMode mode);

    void setCurrentOutputDevice (const juce::String& portName);
    juce::String getCurrentOutputDevice() const;

    CtMap getCurrentMap() const;

    /** The tree of all maps, with the current mode in its "current" property. */
    juce::ValueTree getModes() const;

    /** Replaces every map and the current mode with those of a copy of the tree (undo, redo). */
    void restoreModes (const juce::ValueTree& copy);

    juce::Result openFile (const juce::File& file);
    juce::Result saveCurrentMapping (const juce::File& file);
    juce::Result sendCurrentMapping();

    /** Sends one mapping message to the chosen port, failing as sendCurrentMapping does, and
        remembers it as the last one sent to that port for its mode. */
    juce::Result sendMessage (const MappingMessage& message);

    /** The last message sent to a port for a mode, kept in the settings across runs. */
    std::optional<MappingMessage> getLastSent (const juce::String& portName, CtMode mode) const;

    /** The folder of the mapping file loaded or saved last, kept in the settings with the maps. */
    juce::File getLastFolder() const;
    void setLastFolder (const juce::File& folder);

    /** A setting of the program's own ("scale"), kept in the settings file beside the maps: what
        the file holds, or what was set in this run; empty when there is none. Set empty, the key
        goes from the file at quit; the other keys stay as they are. */
    juce::String getPreference (const juce::String& key) const;
    void setPreference (const juce::String& key, const juce::String& value);

    /** A mode's factory map: channel 1, and the mode's template values for the factory modes, the
        "GTR" values for the user modes (what the image holds at start-up). */
    static juce::ValueTree createFactoryMap (CtMode mode);

    /** Where the settings file lives; call before the first access. Empty means the system's folders. */
    static void setSettingsFolder (const juce::File& folder);

    /** Whether the stored maps are read back at start-up; the lumo tool turns this off. */
    static void setRestoreSettings (bool shouldRestore);

    static juce::SingletonHolder<SteloPlus, juce::CriticalSection, true> singletonHolder;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (SteloPlus)
};
