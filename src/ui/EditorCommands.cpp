/*
 * Keeps the editor's commands in one table and serves the command menu, the keyboard shortcuts and
 * the tooltips from it. A key press is turned into an entry by forKey, a menu row carries its
 * entry's id, and run carries out an id on the panel after asking whether the command is enabled.
 * The languages stand outside the table: their rows have ids counted from languageItems, which
 * chooseLanguage turns back into a language code.
 */
#include "EditorCommands.h"

#include "ContentComponent.h"
#include "ScaleChoice.h"

#include "app/EditorSession.h"
#include "app/SteloPlus.h"
#include "language/Language.h"
#include "dialogs/Prompts.h"

namespace EditorCommands
{
    namespace
    {
        // Command on macOS, Ctrl elsewhere.
        constexpr int command = juce::ModifierKeys::commandModifier;
        constexpr int commandShift = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;

        // The labels hold UTF-8 bytes such as the three of the ellipsis, which a juce::String made
        // straight from a char pointer would not decode.
        juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

        /** The line under "Send All Modes" that names what the chosen port has not yet received. */
        void addUnsentNote (juce::PopupMenu& menu, ContentComponent& panel)
        {
            const auto& session = panel.getSession();
            const auto port = session.getPort();
            // Without a chosen port there is nothing to compare with, so the menu gets no line at
            // all.
            if (port.isEmpty())
                return;
            const auto unsent = session.unsentModes();
            // The row is added disabled and without an action: it informs and cannot be chosen.
            menu.addItem (unsent.isEmpty() ? Language::tr ("All modes sent to {port}", { { "{port}", port } })
                                           : Language::tr ("Not yet sent to {port}: {modes}", { { "{port}", port }, { "{modes}", unsent.joinIntoString (", ") } }),
                          false, false, nullptr);
        }

        /** "Language" with each language by its own name, so that one finds one's way back from any of them. */
        void addLanguageMenu (juce::PopupMenu& menu, ContentComponent&)
        {
            const auto* s = SteloPlus::singletonHolder.get();
            const auto choices = languageChoices();
            // No editor state and an empty stored language both count as the system's choice, so
            // one row is ticked in these cases too.
            const auto chosen = s != nullptr && s->getLanguage().isNotEmpty() ? s->getLanguage() : juce::String (Language::systemChoice);
            const auto& all = Language::embedded();
            juce::PopupMenu languages;
            for (int i = 0; i < choices.size(); ++i)
            {
                // The order must be that of languageChoices: index 0 is the system, 1 is English,
                // and the embedded languages follow, so index 3 is all[1]. Only "System" is
                // translated.
                const auto name = i == 0 ? TRANS ("System") : i == 1 ? juce::String ("English") : all[(size_t) i - 2].name;
                languages.addItem (languageItems + i, name, true, choices[i] == chosen);
            }
            menu.addSubMenu (TRANS ("Language"), languages);
        }

        // Each row names only what it has; the rest keeps its default.
#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
        std::vector<Command> makeTable()
        {
            using P = ContentComponent;
            // Order matters here: the menu lists its entries as they stand, and forKey takes the
            // first entry that matches. Entries of one menuGroup must stay next to each other, or
            // the group is split by separators. Labels and tooltips are kept in English, as they
            // are the keys for the translation made when they are shown. A key's third value is
            // its mask, the modifiers that are compared at all.
            return {
                // The command menu, in its order.
                { .id = sendAll, .label = "Send All Modes", .keys = { { 'A', commandShift } }, .menuGroup = 1,
                  .run = [] (P& p) { p.sendAllModes(); }, .isEnabled = [] (P& p) { return ! p.getSession().isSendingAll(); } },
                { .id = unsentNote, .label = "", .menuGroup = 1, .addToMenu = addUnsentNote },
                { .id = exportSysex, .label = "Export SysEx File\xe2\x80\xa6", .keys = { { 'E', command } }, .menuGroup = 2,
                  .run = [] (P& p) { p.exportSysex(); } },
                { .id = importSysex, .label = "Import SysEx File\xe2\x80\xa6", .keys = { { 'I', command } }, .menuGroup = 2,
                  .run = [] (P& p) { p.importSysex(); } },
                { .id = exportSheet, .label = "Export Sheet\xe2\x80\xa6", .keys = { { 'P', command } }, .menuGroup = 2,
                  .run = [] (P& p) { p.exportSheet(); } },
                { .id = channelForAll, .label = "Channel for All Buttons\xe2\x80\xa6", .keys = { { 'K', command } }, .menuGroup = 3,
                  .run = [] (P& p) { p.chooseChannelForAll(); } },
                { .id = checkUnit, .label = "Check Unit\xe2\x80\xa6", .keys = { { 'U', command } }, .menuGroup = 6,
                  .run = [] (P& p) { p.checkUnit(); } },
                { .id = midiMonitor, .label = "MIDI Monitor", .keys = { { 'M', command } }, .menuGroup = 6,
                  .run = [] (P& p) { p.showMidiMonitor(); } },
                { .id = sendAtOnce, .label = "Send Changes at Once", .keys = { { 'S', commandShift } }, .menuGroup = 6,
                  .run = [] (P& p) { p.getSession().setSendChangesAtOnce (! p.getSession().sendsChangesAtOnce()); },
                  .isTicked = [] (P& p) { return p.getSession().sendsChangesAtOnce(); } },
                { .id = undo, .label = "Undo", .keys = { { 'Z', command } }, .menuGroup = 4,
                  .run = [] (P& p) { p.getSession().undo(); }, .isEnabled = [] (P& p) { return p.getSession().canUndo(); } },
                { .id = redo, .label = "Redo", .keys = { { 'Z', commandShift }, { 'Y', command, command | juce::ModifierKeys::shiftModifier } },
                  .menuGroup = 4, .run = [] (P& p) { p.getSession().redo(); }, .isEnabled = [] (P& p) { return p.getSession().canRedo(); } },
                { .id = languageMenu, .label = "Language", .menuGroup = 5, .addToMenu = addLanguageMenu },
                { .id = scaleMenu, .label = "Scale", .menuGroup = 5,
                  .addToMenu = [] (juce::PopupMenu& m, P&) { m.addSubMenu (TRANS ("Scale"), ScaleChoice::menu()); } },

                // The command buttons, in the order of their texts' creation.
                { .id = saveFile, .label = "Save File", .tooltip = "Save the current mode's assignment to a mapping file (*.lumo)",
                  .run = [] (P& p) { p.saveMapping(); } },
                { .id = loadFile, .label = "Load File", .tooltip = "Load a mapping file (*.lumo); its mode becomes the current mode",
                  .run = [] (P& p) { p.loadMapping(); } },
                { .id = sendData, .label = "Send Data", .tooltip = "Send the current mode's assignment to the K-Dorn",
                  .run = [] (P& p) { p.sendMapping(); } },
                { .id = firmwareUpgrade, .label = "Firmware Upgrade", .tooltip = "Upgrade the firmware of the K-Dorn",
                  .run = [] (P& p) { p.startFirmwareUpgrade(); } },
                { .id = connect, .label = "Connect", .tooltip = "Choose the MIDI output port of the K-Dorn",
                  .run = [] (P& p) { p.chooseOutputPort(); } },

                // Keys alone. The plain keys are never consumed, so the window still sees Escape and friends.
                { .id = commandMenu, .label = "",
                  .keys = { { juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, juce::ModifierKeys::allKeyboardModifiers } },
                  .run = [] (P& p) { p.showCommandMenu(); } },
                { .id = reset, .label = "Reset", .keys = { { 'R', 0, 0 } }, .consumesKey = false,
                  .run = [] (P& p) { p.resetCurrentMode(); } },
                { .id = about, .label = "About", .keys = { { juce::KeyPress::F1Key, 0, 0 } }, .consumesKey = false,
                  .run = [] (P& p) { p.showAboutDlg(); } },
            };
        }
#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif

        int upperCase (int code) { return (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code); }
    } // namespace

    // Compares the key code in upper case, as the table writes its letters, and only those
    // modifiers that are in the mask. For 'Y' with the mask Command and Shift, Command+Alt+Y
    // matches because Alt is left out of the comparison, while Command+Shift+Y does not. A mask of
    // 0 matches whatever modifiers are held.
    bool Key::matches (const juce::KeyPress& key) const
    {
        return upperCase (key.getKeyCode()) == code && (key.getModifiers().getRawFlags() & mask) == modifiers;
    }

    juce::String Key::describe() const
    {
        return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0).getTextDescriptionWithIcons();
    }

    // Built at the first call and constant from then on, so the pointers that find and forKey
    // return stay valid while the program runs.
    const std::vector<Command>& table()
    {
        static const std::vector<Command> commands = makeTable();
        return commands;
    }

    const Command* find (int id)
    {
        for (const auto& c : table())
            if (c.id == id)
                return &c;
        return nullptr;
    }

    // Looks at the keys alone, not at whether the command is enabled; run decides that. Null when
    // no entry has the key.
    const Command* forKey (const juce::KeyPress& key)
    {
        for (const auto& c : table())
            for (const auto& k : c.keys)
                if (k.matches (key))
                    return &c;
        return nullptr;
    }

    juce::String shortcutText (int id)
    {
        const auto* c = find (id);
        // Only the first key is shown: Redo is described by its 'Z' combination, though 'Y' works
        // as well. A command without keys gives an empty text.
        return c != nullptr && ! c->keys.empty() ? c->keys.front().describe() : juce::String();
    }

    // Made anew at each call, so that the enabled states, the ticks and the translations are those
    // of the moment it opens.
    juce::PopupMenu menu (ContentComponent& panel)
    {
        juce::PopupMenu m;
        int group = 0;
        for (const auto& c : table())
        {
            if (c.menuGroup == 0)
                continue;
            // A separator goes wherever the group number changes, except before the first group.
            // The numbers only tell groups apart and need not rise: group 6 stands before group 4.
            if (group != 0 && c.menuGroup != group)
                m.addSeparator();
            group = c.menuGroup;

            // Such an entry adds its own rows, a note or a submenu, in place of an ordinary item.
            if (c.addToMenu != nullptr)
            {
                c.addToMenu (m, panel);
                continue;
            }
            juce::PopupMenu::Item item (TRANS (utf8 (c.label)));
            item.itemID = c.id;
            // A missing callback means enabled here, and not ticked in the next line.
            item.isEnabled = c.isEnabled == nullptr || c.isEnabled (panel);
            item.isTicked = c.isTicked != nullptr && c.isTicked (panel);
            item.shortcutKeyDescription = shortcutText (c.id);
            m.addItem (std::move (item));
        }
        return m;
    }

    juce::String controlButtonTooltip()
    {
        return TRANS ("Space or Return edits this button, the arrow keys move to the others, R resets the mode");
    }

    juce::String selectorTooltip()
    {
        return TRANS ("Up and Down change the value, Space, Return or Alt+Down open the list, R resets the mode");
    }

    // The position in this list is also the offset of the language's item id from languageItems,
    // so addLanguageMenu and chooseLanguage both depend on the order.
    juce::StringArray languageChoices()
    {
        juce::StringArray choices { Language::systemChoice, Language::englishCode };
        for (const auto& t : Language::embedded())
            choices.add (t.code);
        return choices;
    }

    bool chooseLanguage (int itemId)
    {
        const auto choices = languageChoices();
        // False tells the caller that the id belongs to no language, and nothing has been done.
        // With two embedded languages there are four choices, so the ids from languageItems to
        // languageItems + 3 are accepted.
        if (itemId < languageItems || itemId >= languageItems + choices.size())
            return false;
        if (auto* s = SteloPlus::singletonHolder.get())
            s->setLanguage (choices[itemId - languageItems]);
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::InfoIcon, TRANS ("Language"),
                                         TRANS ("The language changes at the next start."));
        return true;
    }

    juce::String sendDataTooltip (const juce::String& port)
    {
        // The entry is used without a null check, so sendData must stay in the table. With a port,
        // the translation key is the tooltip plus " on {port}"; a change to the tooltip's wording
        // therefore changes two keys. The placeholder keeps the key the same for every port.
        const juce::String plain (find (sendData)->tooltip);
        return port.isEmpty() ? TRANS (plain) : Language::tr (plain + " on {port}", { { "{port}", port } });
    }

    bool run (int id, ContentComponent& panel)
    {
        // The enabled state is asked again here because a key press does not go through the menu's
        // disabled rows. False means that nothing ran: the id is unknown, the entry has no action,
        // as with the unsent note, or the command is disabled.
        const auto* c = find (id);
        if (c == nullptr || c->run == nullptr || (c->isEnabled != nullptr && ! c->isEnabled (panel)))
            return false;
        c->run (panel);
        return true;
    }
} // namespace EditorCommands
