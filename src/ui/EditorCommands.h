#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class ContentComponent;

/** The editor's commands, each described once: the command menu, the keys, the command buttons'
    texts and tooltips and the dispatch all read this table. */
namespace EditorCommands
{
    /** Also the command menu's item ids. */
    enum Id
    {
        sendAll = 1,
        exportSysex,
        importSysex,
        exportSheet,
        channelForAll,
        undo,
        redo,
        checkUnit,
        midiMonitor,
        sendAtOnce,

        // The command buttons.
        connect = 100,
        sendData,
        loadFile,
        saveFile,
        firmwareUpgrade,

        // Keys alone.
        reset = 200,
        about,
        commandMenu,

        // Lines of the command menu that run nothing.
        unsentNote = 300,
        scaleMenu, // its items are ScaleChoice's own
        languageMenu // its items from languageItems on
    };

    /** The "Language" items' ids: System, English, then each translation in the program; clear
        of the table's ids and of ScaleChoice's (from 1000). */
    constexpr int languageItems = 2000;

    /** The settings' choices behind the "Language" items, in item order from languageItems. */
    juce::StringArray languageChoices();

    /** Takes a "Language" item: keeps the choice for the next start. False when `itemId` is none
        of the menu's. */
    bool chooseLanguage (int itemId);

    /** A key that runs a command: its code (letters upper case) with the modifiers in `mask`
        exactly as in `modifiers`; modifiers outside the mask do not matter. */
    struct Key
    {
        int code;
        int modifiers = 0;
        int mask = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier;

        bool matches (const juce::KeyPress& key) const;
        juce::String describe() const;
    };

    struct Command
    {
        Id id;
        /** The menu item's or the button's text, as the program shows it. */
        const char* label;
        /** The command button's tooltip; nullptr for none. */
        const char* tooltip = nullptr;
        /** The keys that run it; the menu shows the first. */
        std::vector<Key> keys;
        /** Its group in the command menu, whose groups are parted by separators; 0: not in the menu. */
        int menuGroup = 0;
        /** false: the key also goes on to the window, as the panel's plain keys always did. */
        bool consumesKey = true;
        std::function<void (ContentComponent&)> run;
        /** nullptr: always enabled. */
        std::function<bool (ContentComponent&)> isEnabled;
        /** A setting's item: ticked while on; nullptr for a plain command. */
        std::function<bool (ContentComponent&)> isTicked;
        /** Instead of a plain item: adds what the entry shows (a line of text, a submenu). */
        std::function<void (juce::PopupMenu&, ContentComponent&)> addToMenu;
    };

    const std::vector<Command>& table();
    const Command* find (int id);

    /** The command a key runs, or nullptr. */
    const Command* forKey (const juce::KeyPress& key);

    /** The text of the first key of a command ("Ctrl+E"), or empty. */
    juce::String shortcutText (int id);

    juce::PopupMenu menu (ContentComponent& panel);

    /** The tooltips of the controls the keys reach, naming their keys. */
    juce::String controlButtonTooltip();
    juce::String selectorTooltip();
    /** "Send Data"'s tooltip, naming the port it reaches (empty: none chosen): two units of one
        model are told apart only by their ports' names. */
    juce::String sendDataTooltip (const juce::String& port);

    /** Runs the command if it is enabled; false for an unknown or disabled one. */
    bool run (int id, ContentComponent& panel);
} // namespace EditorCommands
