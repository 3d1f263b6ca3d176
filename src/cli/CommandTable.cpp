#include "CommandTable.h"
#include "Commands.h"

#include "options/GlobalOptions.h"
#include "model/CtMode.h"

#include <LumoBuildConfig.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <map>

namespace Cli
{
    /*  To add a command: write its function (Commands.h, a file of its own) and add one entry
        here, in the order the help lists them. Its options go in the entry's list, each with
        what completes its value; main refuses any other option for it, and the help and the
        bash completion pick the entry up by themselves. A sub-command ("firmware list") is an
        entry of two words whose function is given the sub-command's name first. */
    const std::vector<Command>& commands()
    {
        const Option mode { "--mode", "M", Completion::mode };
        const Option toggle { "--toggle" }, slave { "--slave" }, all { "--all" };
        const Option server { "--firmware-server", "URL" };
        const Option pid { "--pid", "N" }, requiredPid { "--pid", "N", Completion::none, true };

        static const std::vector<Command> table {
            { "ports", "", Completion::none, {},
              "list MIDI ports: OUT|IN, tab, name [, tab, editor] [, tab, pid, tab, product]", ports },
            { "message", "[FILE.lumo]", Completion::mappingFile, { mode, toggle, slave },
              "print the 40-byte mapping message as hex", message },
            { "send", "[FILE.lumo|FILE.syx]", Completion::mappingFile,
              { mode, toggle, slave, all, { "--port", "NAME", Completion::none, true } },
              "send the mapping message (a SysEx file's messages; --all: all seven modes, the current one last)", send },
            { "export", "[FILE.lumo|FILE.syx]", Completion::mappingFile,
              { mode, toggle, slave, all, { "--output", "FILE.syx", Completion::file, true } },
              "write the current mode's (or all modes') messages as a SysEx file", exportSysex },
            { "sheet", "[FILE.lumo|FILE.syx]", Completion::mappingFile,
              { mode, toggle, slave, all, { "--output", "FILE.svg|FILE.png", Completion::file, true } },
              "an A4 sheet of the current mode's (or all modes') buttons, as SVG or PNG", sheet },
            { "identify", "NAME", Completion::none, {}, "product number and name for a MIDI port name", identify },
            { "firmware list", "", Completion::none, { requiredPid, server },
              "firmware versions of a product on the server", firmware },
            { "firmware download", "", Completion::none,
              { requiredPid, { "--version", "V" }, { "--output", "FILE", Completion::file }, server },
              "save the highest (or the named) version, print its path", firmware },
            { "firmware flash", "IMAGE", Completion::firmwareImage,
              { { "--port", "NAME", Completion::none, true }, pid, { "--force" } },
              "write a firmware image through the boot loader", firmware },
            { "firmware history", "", Completion::none, {}, "the upgrade attempts, oldest first", firmware },
        };
        return table;
    }

    namespace
    {
        juce::String synopsis (const Command& c)
        {
            juce::String text (c.name);
            if (*c.positional != 0)
                text << " " << c.positional;
            for (const auto& o : c.options)
            {
                const auto word = juce::String (o.name) + (*o.valueName != 0 ? " " + juce::String (o.valueName) : "");
                text << " " << (o.required ? word : "[" + word + "]");
            }
            return text;
        }

        int usageError (const juce::String& text)
        {
            std::cerr << "lumo: " << text << "\n\n" << usageText();
            return Exit::usage;
        }

        juce::StringArray wordsOf (const Command& c)
        {
            return juce::StringArray::fromTokens (c.name, " ", "");
        }

        /** The command the arguments name, the longest match first; null when none. */
        const Command* find (const juce::StringArray& args)
        {
            const Command* found = nullptr;
            int length = 0;
            for (const auto& c : commands())
            {
                const auto words = wordsOf (c);
                bool matches = words.size() <= args.size() && words.size() > length;
                for (int w = 0; matches && w < words.size(); ++w)
                    matches = args[w] == words[w];
                if (matches)
                {
                    found = &c;
                    length = words.size();
                }
            }
            return found;
        }

        /** A usage error for an option the command does not take. */
        void checkOptions (const Command& c, const juce::StringArray& args)
        {
            for (int i = wordsOf (c).size(); i < args.size(); ++i)
            {
                if (! args[i].startsWith ("--"))
                    continue;
                const auto option = std::find_if (c.options.begin(), c.options.end(),
                                                  [&] (const Option& o) { return args[i] == o.name; });
                if (option == c.options.end())
                    throw UsageError (("unknown option " + args[i].quoted() + " for " + c.name).toStdString());
                if (*option->valueName != 0)
                    ++i; // its value, whatever it looks like
            }
        }

        juce::String quotedWords (const juce::StringArray& words)
        {
            return "\"" + words.joinIntoString (" ") + "\"";
        }
    } // namespace

    juce::String usageText()
    {
        juce::String text ("usage: lumo [GLOBAL OPTIONS] COMMAND [ARGS]\n\ncommands:\n");
        for (const auto& c : commands())
        {
            const auto line = synopsis (c);
            text << "  " << line;
            if (line.length() > 38)
                text << "\n" << juce::String::repeatedString (" ", 41);
            else
                text << juce::String::repeatedString (" ", 39 - line.length());
            text << c.summary << "\n";
        }
        text << "\nglobal options (before the command):\n" << GlobalOptions::helpLines (GlobalOptions::lumoOptions())
             << "\nexit status: 0 success, 1 failure (the reason is the last line on stderr), 2 usage error\n";
        return text;
    }

    juce::String bashCompletion()
    {
        auto reply = [] (Completion kind) -> juce::String
        {
            switch (kind)
            {
                case Completion::mappingFile:   return "_lumo_files '*.lumo' '*.syx'";
                case Completion::firmwareImage: return "_lumo_files '*.bin'";
                case Completion::file:          return "_lumo_files '*'";
                case Completion::folder:        return "COMPREPLY=($(compgen -d -- \"$cur\"))";
                case Completion::mode:
                {
                    juce::StringArray modes;
                    for (int m = 0; m < CtMode::count; ++m)
                        modes.add (CtMode::slugForType (m));
                    return "COMPREPLY=($(compgen -W " + quotedWords (modes) + " -- \"$cur\"))";
                }
                case Completion::fault:
                    return "COMPREPLY=($(compgen -W " + quotedWords (GlobalOptions::faultNames()) + " -- \"$cur\"))";
                case Completion::none:          break;
            }
            return "COMPREPLY=()";
        };
        auto fromGlobal = [] (GlobalOptions::Value v)
        {
            switch (v)
            {
                case GlobalOptions::Value::file:   return Completion::file;
                case GlobalOptions::Value::folder: return Completion::folder;
                case GlobalOptions::Value::fault:  return Completion::fault;
                case GlobalOptions::Value::none:
                case GlobalOptions::Value::text:   break;
            }
            return Completion::none;
        };

        // What follows an option that takes a value, for every option of the tool.
        std::map<juce::String, Completion> values;
        juce::StringArray globals, globalsWithValue;
        for (const auto& o : GlobalOptions::lumoOptions())
        {
            globals.add (o.name);
            if (*o.valueName != 0)
            {
                globalsWithValue.add (o.name);
                values.emplace (o.name, fromGlobal (o.value));
            }
        }
        juce::StringArray firstWords;
        std::map<juce::String, juce::StringArray> subCommands;
        for (const auto& c : commands())
        {
            const auto words = wordsOf (c);
            firstWords.addIfNotAlreadyThere (words[0]);
            if (words.size() > 1)
                subCommands[words[0]].add (words[1]);
            for (const auto& o : c.options)
                if (*o.valueName != 0)
                    values.emplace (o.name, o.value);
        }

        juce::String s;
        s << "# bash completion for lumo, made from its command table by lumo --bash-completion\n"
          << "_lumo_files()\n{\n"
          << "    local IFS=$'\\n'\n"
          << "    COMPREPLY=($({ compgen -d -- \"$cur\"; for p in \"$@\"; do compgen -f -X \"!$p\" -- \"$cur\"; done; } | sort -u))\n"
          << "}\n\n"
          << "_lumo()\n{\n"
          << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\"\"\n"
          << "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
          << "    COMPREPLY=()\n\n"
          << "    case $prev in\n";
        for (const auto& [name, kind] : values)
            s << "        " << name << ") " << reply (kind) << "; return ;;\n";
        s << "    esac\n\n"
          << "    # The command is the first word after the global options and their values.\n"
          << "    local i=1 command=\"\"\n"
          << "    while ((i < COMP_CWORD)); do\n"
          << "        case ${COMP_WORDS[i]} in\n"
          << "            " << globalsWithValue.joinIntoString ("|") << ") ((i += 2)); continue ;;\n"
          << "            -*) ((i++)); continue ;;\n"
          << "        esac\n"
          << "        command=${COMP_WORDS[i]}\n";
        for (const auto& [first, subs] : subCommands)
            s << "        [[ $command == " << first << " ]] && ((i + 1 < COMP_CWORD)) && command=\"" << first << " ${COMP_WORDS[i + 1]}\"\n";
        s << "        break\n"
          << "    done\n\n"
          << "    case $command in\n"
          << "        \"\") COMPREPLY=($(compgen -W " << quotedWords (globals) << "\" \"" << quotedWords (firstWords)
          << " -- \"$cur\")) ;;\n";
        for (const auto& [first, subs] : subCommands)
            s << "        " << first << ") COMPREPLY=($(compgen -W " << quotedWords (subs) << " -- \"$cur\")) ;;\n";
        for (const auto& c : commands())
        {
            juce::StringArray options;
            for (const auto& o : c.options)
                options.add (o.name);
            s << "        \"" << c.name << "\")\n"
              << "            if [[ $cur == -* ]]; then\n"
              << "                COMPREPLY=($(compgen -W " << quotedWords (options) << " -- \"$cur\"))\n"
              << "            else\n"
              << "                " << reply (c.positionalCompletion) << "\n"
              << "            fi ;;\n";
        }
        s << "    esac\n"
          << "}\n"
          << "complete -F _lumo lumo\n";
        return s;
    }

    int runTool (juce::StringArray args)
    {
        GlobalOptions globals;
        const auto accepted = GlobalOptions::lumoOptions();
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        int i = 0;
        for (; i < args.size() && args[i].startsWith ("--"); ++i)
        {
            if (args[i] == "--bash-completion") // for the build, which installs the script
            {
                std::cout << bashCompletion();
                return Exit::ok;
            }
            GlobalOptions::Taken taken;
            if (const auto took = globals.take (accepted, args, i, cwd, taken); took.failed())
                return usageError (took.getErrorMessage());
            if (taken == GlobalOptions::Taken::no)
                return usageError ("unknown option " + args[i].quoted());
            if (globals.showHelp)
            {
                std::cout << usageText();
                return Exit::ok;
            }
            if (globals.showVersion)
            {
                std::cout << "lumo " << LumoBuild::version << std::endl;
                return Exit::ok;
            }
        }
        if (const auto checked = globals.check(); checked.failed())
            return usageError (checked.getErrorMessage());

        if (i >= args.size())
            return usageError ("no command given");
        args.removeRange (0, i);

        const auto* command = find (args);
        if (command == nullptr)
        {
            juce::StringArray subs;
            for (const auto& c : commands())
                if (const auto words = wordsOf (c); words.size() > 1 && words[0] == args[0])
                    subs.add (words[1]);
            if (subs.size() > 1)
                return usageError (args[0] + " needs " + subs.joinIntoString (", ", 0, subs.size() - 1) + " or " + subs[subs.size() - 1]);
            return usageError ("unknown command " + args[0].quoted());
        }

        try
        {
            checkOptions (*command, args);
        }
        catch (const UsageError& e)
        {
            return usageError (e.what());
        }

        juce::ScopedJuceInitialiser_GUI juce;
        if (const auto applied = globals.apply(); applied.failed())
        {
            std::cerr << "lumo: " << applied.getErrorMessage() << std::endl;
            return Exit::usage;
        }

        args.remove (0);
        int status = Exit::usage;
        try
        {
            Args commandArgs (args);
            status = command->run (commandArgs);
        }
        catch (const UsageError& e)
        {
            status = usageError (e.what());
        }
        GlobalOptions::release();
        return status;
    }
} // namespace Cli
