#include "CommandTable.h"
#include "Commands.h"

#include "devices/EmulatedUnits.h"
#include "options/GlobalOptions.h"
#include "model/CtMode.h"

#include <LumoBuildConfig.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <limits>
#include <map>
#include <optional>

namespace Cli
{
    /*  To add a command: write its function (Commands.h, a file of its own) and add one entry
        here, in the order the help lists them. Its options go in the entry's list, each with the
        type of its value, which checks it and completes it; the table refuses any other option,
        a bad value, a missing required one and a stray argument before the command runs, and the
        help and the bash completion pick the entry up by themselves. A sub-command ("firmware
        list") is an entry of two words. */
    const std::vector<Command>& commands()
    {
        using Options::Need;
        using Options::Type;
        const Option mode { .name = "--mode", .valueName = "M", .type = Type::mode };
        const Option toggle { .name = "--toggle" }, slave { .name = "--slave" }, all { .name = "--all" };
        const Option server { .name = "--firmware-server", .valueName = "URL", .type = Type::text };
        // Any number: one that names no product gets the product's own refusal ("... Unknown product").
        const Option pid { .name = "--pid", .valueName = "N", .type = Type::integer,
                           .min = std::numeric_limits<int>::min(), .max = std::numeric_limits<int>::max() };
        auto required = [] (Option o)
        {
            o.need = Need::required;
            return o;
        };
        auto output = [] (const char* valueName, const char* extensions)
        {
            return Option { .name = "--output", .valueName = valueName, .type = Type::file, .need = Need::required,
                            .extensions = extensions };
        };
        // Without a port, send fails as the editor does with none chosen ("No device selected").
        const Option sendPort { .name = "--port", .valueName = "NAME", .type = Type::text, .need = Need::shown };
        const Positional mappingFile { "[FILE.lumo|FILE.syx]", nullptr, Type::file, "*.lumo *.syx" };

        static const std::vector<Command> table {
            { "ports", {}, {},
              "list MIDI ports: OUT|IN, tab, name [, tab, editor] [, tab, pid, tab, product]", ports },
            { "message", { "[FILE.lumo]", nullptr, Type::file, "*.lumo *.syx" }, { mode, toggle, slave },
              "print the 40-byte mapping message as hex", message },
            { "send", mappingFile, { mode, toggle, slave, all, sendPort },
              "send the mapping message (a SysEx file's messages; --all: all seven modes, the current one last)", send },
            { "export", mappingFile, { mode, toggle, slave, all, output ("FILE.syx", "syx") },
              "write the current mode's (or all modes') messages as a SysEx file", exportSysex },
            { "sheet", mappingFile, { mode, toggle, slave, all, output ("FILE.svg|FILE.png", "svg png") },
              "an A4 sheet of the current mode's (or all modes') buttons, as SVG or PNG", sheet },
            { "identify", { .shown = "NAME", .needed = "a MIDI port name" }, {}, "product number and name for a MIDI port name", identify },
            { "firmware list", {}, { required (pid), server },
              "firmware versions of a product on the server", firmwareList },
            { "firmware download", {},
              { required (pid), { .name = "--version", .valueName = "V", .type = Type::text },
                { .name = "--output", .valueName = "FILE", .type = Type::file }, server },
              "save the highest (or the named) version, print its path", firmwareDownload },
            { "firmware flash", { "IMAGE", "an IMAGE", Type::file, "*.bin" },
              { required ({ .name = "--port", .valueName = "NAME", .type = Type::text }), pid, { .name = "--force" } },
              "write a firmware image through the boot loader", firmwareFlash },
            { "firmware history", {}, {}, "the upgrade attempts, oldest first", firmwareHistory },
            { "emulate", {},
              { { .name = "--kdorns", .valueName = "N", .type = Type::integer, .min = 1, .max = VirtualDevices::maxUnits },
                { .name = "--stuck", .valueName = "N", .type = Type::integer, .min = 1, .max = VirtualDevices::maxUnits },
                { .name = "--press", .valueName = "[U:]B@S[,...]", .type = Type::text },
                { .name = "--fault", .valueName = "KIND", .type = Type::fault } },
              "serve emulated K-Dorns as ALSA sequencer clients that any program sees, printing what each receives "
              "and does, until Ctrl+C (Windows has no virtual MIDI ports without a third-party driver: use "
              "--virtual-devices there)", emulate },
        };
        return table;
    }

    // Checks the arguments left after the command's own words and collects them. Errors come in a
    // fixed order: unknown options, then missing or bad values from left to right, then stray
    // arguments, then whatever is required but absent. Each is thrown as a UsageError, so a
    // returned result has passed all of these checks.
    Options::Values readArguments (const Command& c, const juce::StringArray& args, const juce::File& cwd)
    {
        // Every option first, so that one the command does not take is named before anything else.
        for (int i = 0; i < args.size(); ++i)
        {
            if (! args[i].startsWith ("--"))
                continue;
            const auto* option = Options::find (c.options, args[i]);
            if (option == nullptr)
                throw UsageError (("unknown option " + args[i].quoted() + " for " + c.name).toStdString());
            if (option->takesValue())
                ++i; // its value, whatever it looks like
        }

        Options::Values values (cwd);
        juce::StringArray stray;
        bool positionalTaken = false; // an empty one too: "" is still a port name
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& a = args[i];
            if (! a.startsWith ("--"))
            {
                // An entry without a positional has an empty shown text, so its first character is
                // the terminator and each plain word becomes stray.
                if (*c.positional.shown != 0 && ! positionalTaken)
                {
                    values.positional = a;
                    positionalTaken = true;
                }
                else
                {
                    stray.add (a);
                }
                continue;
            }

            // The pointer cannot be null: the first pass steps over values in the same way and has
            // already refused each option the command does not list.
            const auto& option = *Options::find (c.options, a);
            const bool again = values.has (a);
            // A repeated option is noted as stray rather than refused at once, so a bad value
            // further on is still reported first.
            if (again)
                stray.add (a);
            if (! option.takesValue())
            {
                values.set (a, {});
                continue;
            }
            if (i + 1 >= args.size())
                throw UsageError ((a + " needs a value").toStdString());
            // The value is consumed even for a repeated option, or it would be taken for a
            // positional on the next turn. The repeat's value is neither checked nor stored, so
            // the first one stands until the stray check refuses the line.
            const auto& value = args[++i];
            if (again)
                continue;
            if (const auto problem = Options::problemWith (option, value); problem.isNotEmpty())
                throw UsageError (problem.toStdString());
            values.set (a, value);
        }
        // Only the first stray is named. For example, "export a.lumo b.syx" fails on b.syx before
        // the missing --output is noticed.
        if (! stray.isEmpty())
            throw UsageError ("unexpected argument: " + stray[0].toStdString());

        // What is required and missing, or empty, in one shape.
        const auto needs = juce::String (c.name) + " needs ";
        // An empty file name counts as missing, while an empty positional of another type passes
        // as given.
        const bool noPositional = ! positionalTaken || (values.positional.isEmpty() && c.positional.type == Options::Type::file);
        if (c.positional.needed != nullptr && noPositional)
            throw UsageError ((needs + c.positional.needed).toStdString());
        // An option given with an empty value is treated like one left out. Need::shown is not
        // enforced here, so send without --port gets through to the command itself.
        for (const auto& o : c.options)
            if (o.need == Options::Need::required && values.text (o.name).isEmpty())
                throw UsageError ((needs + o.synopsis().replace ("|", " or ")).toStdString());
        return values;
    }

    namespace
    {
        // One command's line in the help. Only optional options get brackets, so the --port of
        // send appears bare although readArguments does not demand it.
        juce::String synopsis (const Command& c)
        {
            juce::String text (c.name);
            if (*c.positional.shown != 0)
                text << " " << c.positional.shown;
            for (const auto& o : c.options)
                text << " " << (o.need != Options::Need::optional ? o.synopsis() : "[" + o.synopsis() + "]");
            return text;
        }

        int usageError (const juce::String& text)
        {
            std::cerr << "lumo: " << text << "\n\n" << usageText();
            return Exit::usage;
        }

        // Splits a table name into the words to be typed, so "firmware list" gives two and "ports"
        // one.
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
                // A candidate must be longer than the best match so far, so a two-word command
                // would win over a one-word command with the same first word, wherever they stand
                // in the table. The size check keeps the comparison within the arguments.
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

        // Makes one double-quoted shell word of the list, the form compgen -W takes. Nothing is
        // escaped, so the words must not contain quotes, dollar signs or backticks.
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
            // Summaries start at column 41, counted from 0. "ports" has 5 characters, so 2 + 5 +
            // 34 spaces reach it; a line of 38 still gets one space, and from 39 on the summary
            // moves to a line of its own. The numbers 38, 39 and 41 must change together.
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

    // Builds the script as text from the global options and the command table. The script first
    // completes the value of the option before the cursor, then works out which command is being
    // typed, then offers that command's options or files.
    juce::String bashCompletion()
    {
        // Makes a call such as _lumo_files '*.lumo' '*.syx'. The single quotes keep the shell from
        // expanding the patterns before the function sees them. With no patterns the bare call
        // offers folders only.
        auto files = [] (const char* patterns)
        {
            juce::String call ("_lumo_files");
            for (const auto& p : juce::StringArray::fromTokens (patterns, " ", ""))
                call << " '" << p << "'";
            return call;
        };
        // The shell statement that completes an option's value. Free text and numbers have nothing
        // to propose, so they get an empty reply.
        auto reply = [&files] (const Option& o) -> juce::String
        {
            using Options::Type;
            switch (o.type)
            {
                case Type::file:   return files (o.patterns);
                case Type::folder: return "COMPREPLY=($(compgen -d -- \"$cur\"))";
                case Type::mode:
                {
                    juce::StringArray modes;
                    for (int m = 0; m < CtMode::count; ++m)
                        modes.add (CtMode::slugForType (m));
                    return "COMPREPLY=($(compgen -W " + quotedWords (modes) + " -- \"$cur\"))";
                }
                case Type::fault:
                    return "COMPREPLY=($(compgen -W " + quotedWords (GlobalOptions::faultNames()) + " -- \"$cur\"))";
                case Type::flag:
                case Type::text:
                case Type::integer: break;
            }
            return "COMPREPLY=()";
        };

        // What follows an option that takes a value, for every option of the tool.
        std::map<juce::String, juce::String> values;
        juce::StringArray globals, globalsWithValue;
        for (const auto& o : GlobalOptions::lumoOptions())
        {
            globals.add (o.name);
            if (o.takesValue())
            {
                // Kept apart because the script must step over two words for these options and
                // over one for the others.
                globalsWithValue.add (o.name);
                values.emplace (o.name, reply (o));
            }
        }
        juce::StringArray firstWords;
        std::map<juce::String, juce::StringArray> subCommands;
        for (const auto& c : commands())
        {
            const auto words = wordsOf (c);
            // The firmware commands share their first word, which must be offered once; their
            // second words are gathered under it.
            firstWords.addIfNotAlreadyThere (words[0]);
            if (words.size() > 1)
                subCommands[words[0]].add (words[1]);
            for (const auto& o : c.options)
                if (o.takesValue())
                    values.emplace (o.name, reply (o));
        }

        juce::String s;
        // The helper reads cur from its caller, which works because bash locals are visible in
        // called functions. Splitting at newlines only keeps file names with spaces whole. The -X
        // "!$p" filter drops names that do not match the pattern, and sort -u merges a folder
        // found by both searches.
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
        // Each of these cases returns, so a word after an option that takes a value is never
        // completed as a command or a file.
        for (const auto& [name, words] : values)
            s << "        " << name << ") " << words << "; return ;;\n";
        s << "    esac\n\n"
          << "    # The command is the first word after the global options and their values.\n"
          << "    local i=1 command=\"\"\n"
          << "    while ((i < COMP_CWORD)); do\n"
          << "        case ${COMP_WORDS[i]} in\n"
          << "            " << globalsWithValue.joinIntoString ("|") << ") ((i += 2)); continue ;;\n"
          << "            -*) ((i++)); continue ;;\n"
          << "        esac\n"
          << "        command=${COMP_WORDS[i]}\n";
        // The second word joins the command only once the cursor is past it. While the word after
        // "firmware" is being typed, command stays "firmware" and the sub-commands are offered;
        // one word later it is "firmware list" and that command's options apply.
        for (const auto& [first, subs] : subCommands)
            s << "        [[ $command == " << first << " ]] && ((i + 1 < COMP_CWORD)) && command=\"" << first << " ${COMP_WORDS[i + 1]}\"\n";
        // An empty command means the cursor is still before or on the first command word, so
        // global options and first words are offered together. The adjoining quoted pieces join
        // into a single shell word, with the quoted space keeping the two lists apart.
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
            // The label is quoted because a two-word name contains a space. A word starting with a
            // dash gets the command's options, anything else the files its positional takes, if it
            // has patterns.
            s << "        \"" << c.name << "\")\n"
              << "            if [[ $cur == -* ]]; then\n"
              << "                COMPREPLY=($(compgen -W " << quotedWords (options) << " -- \"$cur\"))\n"
              << "            else\n"
              << "                " << (*c.positional.patterns != 0 ? files (c.positional.patterns) : "COMPREPLY=()") << "\n"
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

        args.removeRange (0, wordsOf (*command).size());
        std::optional<Options::Values> values;
        try
        {
            values = readArguments (*command, args);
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

        // A command may find a usage error the table cannot see (a press of a unit not emulated).
        int status = Exit::ok;
        try
        {
            status = command->run (*values);
        }
        catch (const UsageError& e)
        {
            status = usageError (e.what());
        }
        GlobalOptions::release();
        return status;
    }
} // namespace Cli
