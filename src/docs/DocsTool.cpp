// lumo_docs: what the documents say of the programs' tables, made or checked from those tables,
// so that a new option, command or key cannot be left out of them.
//   lumo_docs man lumo|kdorn-lumo TEMPLATE OUTPUT   a man page: TEMPLATE with its @FIELDS@ filled in
//   lumo_docs check-readme README.md                 the README's tables against the programs'
// The build runs the first (src/docs/CMakeLists.txt), the suite the second (docs.ReadmeTables).

#include "cli/CommandTable.h"
#include "shell/AppOptions.h"
#include "ui/EditorCommands.h"

#include <LumoBuildConfig.h>

#include <iostream>
#include <map>
#include <set>

namespace
{
    /** Text as roff shows it: hyphens as minus signs (the spelling one types), backslashes kept. */
    juce::String roff (const juce::String& text)
    {
        return text.replace ("\\", "\\e").replace ("-", "\\-").replace ("\xe2\x80\xa6", "...");
    }

    /** "Label…" as plain words: the ellipsis says a dialog follows, which the lists need not. */
    juce::String plainLabel (const char* label)
    {
        return juce::String (juce::CharPointer_UTF8 (label)).upToFirstOccurrenceOf ("\xe2\x80\xa6", false, false);
    }

    juce::String sentence (juce::String text)
    {
        text = text.substring (0, 1).toUpperCase() + text.substring (1);
        return text.endsWithChar ('.') ? text : text + ".";
    }

    juce::String optionSynopsis (const Options::Option& o)
    {
        juce::String s ("\\fB" + roff (o.name) + "\\fR");
        if (o.takesValue())
            s << " \\fI" << roff (o.valueName) << "\\fR";
        return s;
    }

    /** The options in brackets, for a SYNOPSIS; --help and --version are in OPTIONS alone. */
    juce::String synopsisOf (const std::vector<Options::Option>& options)
    {
        juce::StringArray parts;
        for (const auto& o : options)
            if (juce::String (o.name) != "--help" && juce::String (o.name) != "--version")
                parts.add ("[" + optionSynopsis (o) + "]");
        // Three to a line, as a reader's terminal takes them.
        juce::String s;
        for (int i = 0; i < parts.size(); ++i)
            s << parts[i] << (i % 3 == 2 || i == parts.size() - 1 ? "\n" : " ");
        return s.trimEnd();
    }

    juce::String optionEntries (const std::vector<Options::Option>& options)
    {
        juce::String s;
        for (const auto& o : options)
            // The help line speaks of the help it stands in; the page is not that help.
            s << ".TP\n" << optionSynopsis (o) << "\n" << roff (sentence (o.help.replace ("this help", "the usage"))) << "\n";
        return s.trimEnd();
    }

    juce::String commandEntries()
    {
        juce::String s;
        for (const auto& c : Cli::commands())
        {
            s << ".TP\n\\fB" << roff (c.name) << "\\fR";
            if (const juce::String shown (c.positional.shown); shown.isNotEmpty())
                s << (shown.startsWithChar ('[') ? " [\\fI" + roff (shown.substring (1, shown.length() - 1)) + "\\fR]"
                                                 : " \\fI" + roff (shown) + "\\fR");
            for (const auto& o : c.options)
                s << " " << (o.need == Options::Need::optional ? "[" + optionSynopsis (o) + "]" : optionSynopsis (o));
            s << "\n" << roff (sentence (c.summary)) << "\n";
        }
        return s.trimEnd();
    }

    /** "Ctrl+Shift+A", as the editor's tooltips and the README write a key (Cmd on macOS). */
    juce::String keyText (const EditorCommands::Key& key)
    {
        juce::StringArray parts;
        if ((key.modifiers & juce::ModifierKeys::commandModifier) != 0)
            parts.add ("Ctrl");
        if ((key.modifiers & juce::ModifierKeys::shiftModifier) != 0)
            parts.add ("Shift");
        if ((key.modifiers & juce::ModifierKeys::altModifier) != 0)
            parts.add ("Alt");
        parts.add (key.code >= 'A' && key.code <= 'Z' ? juce::String::charToString ((juce::juce_wchar) key.code)
                                                      : juce::KeyPress (key.code).getTextDescription());
        return parts.joinIntoString ("+");
    }

    juce::String keysOf (const EditorCommands::Command& c)
    {
        juce::StringArray keys;
        for (const auto& k : c.keys)
            keys.add (keyText (k));
        return keys.joinIntoString (" or ");
    }

    /** The command menu's items, in its order, with their keys. */
    std::vector<const EditorCommands::Command*> menuCommands()
    {
        std::vector<const EditorCommands::Command*> items;
        for (const auto& c : EditorCommands::table())
            if (c.menuGroup != 0 && *c.label != 0)
                items.push_back (&c);
        return items;
    }

    juce::String menuEntries()
    {
        juce::String s;
        for (const auto* c : menuCommands())
            s << ".TP\n.B " << roff (plainLabel (c->label)) << "\n" << (! c->keys.empty() ? roff (keysOf (*c)) : c->addToMenu != nullptr ? juce::String ("a submenu") : juce::String()) << "\n";
        return s.trimEnd();
    }

    /** The keys of what is not in the menu (the buttons have none; the menu's own key is in the prose). */
    juce::String keyEntries()
    {
        juce::String s;
        for (const auto& c : EditorCommands::table())
            if (c.menuGroup == 0 && *c.label != 0 && ! c.keys.empty())
                s << ".TP\n.B " << roff (keysOf (c)) << "\n" << roff (plainLabel (c.label)) << "\n";
        return s.trimEnd();
    }

    int makeManPage (const juce::String& page, const juce::File& templateFile, const juce::File& output)
    {
        std::map<juce::String, juce::String> fields { { "@VERSION@", LumoBuild::version } };
        if (page == "lumo")
        {
            const auto options = GlobalOptions::lumoOptions();
            fields["@SYNOPSIS@"] = synopsisOf (options);
            fields["@OPTIONS@"] = optionEntries (options);
            fields["@COMMANDS@"] = commandEntries();
        }
        else if (page == "kdorn-lumo")
        {
            const auto options = AppOptions::options();
            fields["@SYNOPSIS@"] = synopsisOf (options);
            fields["@OPTIONS@"] = optionEntries (options);
            fields["@MENU@"] = menuEntries();
            fields["@KEYS@"] = keyEntries();
        }
        else
        {
            std::cerr << "lumo_docs: no man page " << page << "\n";
            return 2;
        }

        auto text = templateFile.loadFileAsString();
        if (text.isEmpty())
        {
            std::cerr << "lumo_docs: cannot read " << templateFile.getFullPathName() << "\n";
            return 1;
        }
        for (const auto& [field, value] : fields)
        {
            if (! text.contains (field))
            {
                std::cerr << "lumo_docs: " << templateFile.getFileName() << " has no " << field << "\n";
                return 1;
            }
            text = text.replace (field, value);
        }
        return output.replaceWithText (text, false, false, "\n") ? 0 : 1;
    }

    // --- the README

    /** The rows of the Markdown table whose header row starts with `header`, as cells. */
    std::vector<juce::StringArray> tableRows (const juce::StringArray& lines, const juce::String& header)
    {
        std::vector<juce::StringArray> rows;
        int i = -1;
        for (int l = 0; l < lines.size() && i < 0; ++l)
            if (lines[l].startsWith (header))
                i = l;
        if (i < 0)
            return rows;
        for (int l = i + 2; l < lines.size() && lines[l].startsWith ("|"); ++l)
        {
            auto cells = juce::StringArray::fromTokens (lines[l].substring (1).upToLastOccurrenceOf ("|", false, false), "|", "`");
            cells.trim();
            rows.push_back (cells);
        }
        return rows;
    }

    /** Every "--name" in the text. */
    std::set<juce::String> optionNames (const juce::String& text)
    {
        std::set<juce::String> names;
        for (int at = text.indexOf ("--"); at >= 0; at = text.indexOf (at + 2, "--"))
        {
            int end = at + 2;
            while (end < text.length() && (juce::CharacterFunctions::isLetterOrDigit (text[end]) || text[end] == '-'))
                ++end;
            if (end > at + 2)
                names.insert (text.substring (at, end));
        }
        return names;
    }

    /** Adds a line for each name in `want` and not in `have` ("missing"), and the reverse ("unknown"). */
    void compare (const std::set<juce::String>& want, const std::set<juce::String>& have, const juce::String& what,
                  juce::StringArray& problems)
    {
        for (const auto& w : want)
            if (have.count (w) == 0)
                problems.add (what + ": no row for " + w);
        for (const auto& h : have)
            if (want.count (h) == 0)
                problems.add (what + ": a row for " + h + ", which the program does not have");
    }

    int checkReadme (const juce::File& readme)
    {
        const auto lines = juce::StringArray::fromLines (readme.loadFileAsString());
        if (lines.size() < 2)
        {
            std::cerr << "lumo_docs: cannot read " << readme.getFullPathName() << "\n";
            return 1;
        }
        juce::StringArray problems;

        // The editor's options: the table headed "| option |", one or more options in each first cell.
        std::set<juce::String> options, rowsOptions;
        for (const auto& o : AppOptions::options())
            options.insert (o.name);
        const auto optionRows = tableRows (lines, "| option |");
        if (optionRows.empty())
            problems.add ("no table headed \"| option |\"");
        for (const auto& row : optionRows)
            for (const auto& name : optionNames (row[0]))
                rowsOptions.insert (name);
        compare (options, rowsOptions, "the option table", problems);

        // The command menu: the table headed "| command | keys |", a row per item with its keys.
        std::map<juce::String, juce::String> menuRows;
        const auto menuTable = tableRows (lines, "| command | keys |");
        if (menuTable.empty())
            problems.add ("no table headed \"| command | keys |\"");
        for (const auto& row : menuTable)
            menuRows[row[0]] = row[1];
        std::set<juce::String> items, rowItems;
        for (const auto& [label, keys] : menuRows)
            rowItems.insert (label);
        for (const auto* c : menuCommands())
        {
            const auto label = plainLabel (c->label);
            items.insert (label);
            if (const auto row = menuRows.find (label); row != menuRows.end())
                for (const auto& k : c->keys)
                    if (! row->second.contains (keyText (k)))
                        problems.add ("the command table: " + label + " without its key " + keyText (k));
        }
        compare (items, rowItems, "the command table", problems);

        // lumo's commands: the lines "lumo COMMAND ..." of the README's code blocks.
        std::set<juce::String> commands, lineCommands;
        for (const auto& c : Cli::commands())
            commands.insert (c.name);
        for (const auto& line : lines)
        {
            if (! line.startsWith ("lumo ") || line.startsWith ("lumo --"))
                continue;
            const auto rest = line.substring (5) + " ";
            juce::String named;
            for (const auto& c : commands)
                if (rest.startsWith (c + " ") && c.length() > named.length())
                    named = c;
            if (named.isEmpty())
                problems.add ("the lumo commands: \"" + line + "\" names no command of lumo");
            else
                lineCommands.insert (named);
        }
        compare (commands, lineCommands, "the lumo commands", problems);

        for (const auto& p : problems)
            std::cerr << readme.getFileName() << ": " << p << "\n";
        return problems.isEmpty() ? 0 : 1;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (args.size() == 4 && args[0] == "man")
        return makeManPage (args[1], cwd.getChildFile (args[2]), cwd.getChildFile (args[3]));
    if (args.size() == 2 && args[0] == "check-readme")
        return checkReadme (cwd.getChildFile (args[1]));
    std::cerr << "usage: lumo_docs man lumo|kdorn-lumo TEMPLATE OUTPUT\n"
                 "       lumo_docs check-readme README.md\n";
    return 2;
}
