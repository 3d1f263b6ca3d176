// lumo's command table reading the arguments: every command refuses what its entry does not
// allow, with exit status 2 and one shape of message, before anything runs.

#include "cli/CommandTable.h"
#include "devices/BootLoaderDevice.h"

#include "support/LumoRunner.h"

namespace
{
    using Options::Need;
    using Options::Type;

    // "firmware list" gives "firmware" and "list". Only full runs of lumo need these words, as
    // readArguments gets the command itself and the arguments after them.
    juce::StringArray wordsOf (const Cli::Command& c)
    {
        return juce::StringArray::fromTokens (c.name, " ", "");
    }

    /** A value the option's type takes. */
    juce::String goodValue (const Options::Option& o)
    {
        switch (o.type)
        {
            // The limit itself is a legal value, so the largest one will do.
            case Type::integer: return juce::String (o.max);
            case Type::mode:    return "Logic";
            // The first of the extensions, which are separated by spaces: "svg png" would give
            // "out.svg", an empty text "out.txt".
            case Type::file:    return "out." + juce::String (*o.extensions != 0 ? o.extensions : "txt").upToFirstOccurrenceOf (" ", false, false);
            case Type::flag:
            case Type::text:
            case Type::folder:
            case Type::fault:   break;
        }
        return "K-Dorn";
    }

    /** The arguments after the command's words that its entry needs, without `leftOut`. */
    juce::StringArray neededArguments (const Cli::Command& c, const juce::String& leftOut = {})
    {
        juce::StringArray args;
        // A null `needed` means that the command can do without a positional argument.
        if (c.positional.needed != nullptr && leftOut != "positional")
            args.add ("x.bin");
        // Optional options are not added at all, so naming one as `leftOut` changes nothing. For
        // "firmware flash" the result is x.bin --port K-Dorn, and without "--port" just x.bin.
        for (const auto& o : c.options)
            if (o.need == Need::required && leftOut != o.name)
                args.addArray (juce::StringArray { o.name, goodValue (o) });
        return args;
    }

    /** The usage error readArguments gives, or "" when it takes the arguments. */
    juce::String refusal (const Cli::Command& c, const juce::StringArray& args)
    {
        // Only usage errors become text. Another exception leaves the helper and fails the test.
        try
        {
            Cli::readArguments (c, args);
        }
        catch (const Cli::UsageError& e)
        {
            return e.what();
        }
        return {};
    }
} // namespace

using CommandArguments = LumoTest;

TEST_F (CommandArguments, EveryCommandRefusesAnUnknownOptionAndAMissingRequiredOne)
{
    for (const auto& c : Cli::commands())
    {
        SCOPED_TRACE (c.name);
        // The complete arguments must pass first, or the refusals below could have another cause
        // than the one argument changed.
        EXPECT_EQ (refusal (c, neededArguments (c)), "");

        // Everything the command needs is there, so the unknown option is the only thing wrong.
        auto args = wordsOf (c);
        args.addArray (neededArguments (c));
        args.add ("--bogus");
        const auto unknown = lumo (args);
        EXPECT_EQ (unknown.exitCode, 2);
        EXPECT_TRUE (unknown.err.startsWith ("lumo: unknown option \"--bogus\" for " + juce::String (c.name) + "\n\nusage: lumo"))
            << unknown.err;
        EXPECT_EQ (unknown.out, "");

        if (c.positional.needed != nullptr)
        {
            EXPECT_EQ (refusal (c, neededArguments (c, "positional")), juce::String (c.name) + " needs " + c.positional.needed);
        }
        for (const auto& o : c.options)
        {
            if (o.need != Need::required)
                continue;
            // The expected text comes from the option's synopsis, where a bar separates
            // alternatives: "FILE.svg|FILE.png" is told to the user as "FILE.svg or FILE.png".
            const auto expected = juce::String (c.name) + " needs " + o.synopsis().replace ("|", " or ");
            EXPECT_EQ (refusal (c, neededArguments (c, o.name)), expected);

            // An empty value is none.
            auto empty = neededArguments (c, o.name);
            empty.addArray (juce::StringArray { o.name, "" });
            EXPECT_EQ (refusal (c, empty), expected);

            // The same omission through the real program, which adds the "lumo: " prefix and exit
            // status 2.
            auto missing = wordsOf (c);
            missing.addArray (neededArguments (c, o.name));
            const auto run = lumo (missing);
            EXPECT_EQ (run.exitCode, 2);
            EXPECT_TRUE (run.err.startsWith ("lumo: " + expected + "\n")) << run.err;
        }
    }

    // The texts themselves, as users and scripts have met them.
    const auto& table = Cli::commands();
    // The name must be one from the table, because the search result is dereferenced without
    // comparing it to the end.
    auto command = [&table] (const char* name)
    {
        return *std::find_if (table.begin(), table.end(), [name] (const Cli::Command& c) { return juce::String (c.name) == name; });
    };
    // Written out by hand, because the expectations above are built from the table and would
    // follow a change made there.
    EXPECT_EQ (refusal (command ("firmware list"), {}), "firmware list needs --pid N");
    EXPECT_EQ (refusal (command ("firmware flash"), { "--port", "K-Dorn" }), "firmware flash needs an IMAGE");
    EXPECT_EQ (refusal (command ("firmware flash"), { "a.bin" }), "firmware flash needs --port NAME");
    EXPECT_EQ (refusal (command ("firmware flash"), { "", "--port", "K-Dorn" }), "firmware flash needs an IMAGE");
    EXPECT_EQ (refusal (command ("identify"), {}), "identify needs a MIDI port name");
    EXPECT_EQ (refusal (command ("identify"), { "" }), ""); // a name still, of no product
    EXPECT_EQ (refusal (command ("sheet"), { "--all" }), "sheet needs --output FILE.svg or FILE.png");
    // The required option is present here, so this refusal is about the ending of its value.
    EXPECT_EQ (refusal (command ("export"), { "--output", "a.txt" }), "the output must be FILE.syx");
    // send without a port fails as the editor does with none chosen, not as a usage error.
    EXPECT_EQ (refusal (command ("send"), {}), "");
}

TEST_F (CommandArguments, ValuesAreCheckedByTheirType)
{
    // Counts the options checked, so that the test cannot pass by finding none.
    int integers = 0;
    for (const auto& c : Cli::commands())
    {
        SCOPED_TRACE (c.name);
        for (const auto& o : c.options)
        {
            SCOPED_TRACE (o.name);
            if (! o.takesValue())
                continue;

            // The option is left out of the needed arguments and then added as the last word.
            // Otherwise a required option would stand there twice and be refused as a repeat.
            auto noValue = neededArguments (c, o.name);
            noValue.add (o.name);
            EXPECT_EQ (refusal (c, noValue), juce::String (o.name) + " needs a value");

            if (o.type != Type::integer)
                continue;
            ++integers;
            // Gives the option once, with `value`, among otherwise complete arguments, so the
            // answer depends on the value alone.
            auto with = [&] (const juce::String& value)
            {
                auto args = neededArguments (c, o.name);
                args.addArray (juce::StringArray { o.name, value });
                return refusal (c, args);
            };
            // Text that is not a whole decimal number gets a message of its own, without the
            // range. A letter after the digits or a second minus sign is enough.
            for (const auto* bad : { "x", "8l", "1.5", "-", "--1", "0x10" })
                EXPECT_EQ (with (bad), juce::String (o.name) + " needs a number, got \"" + bad + "\"");
            const auto range = " needs a number from " + juce::String (o.min) + " to " + juce::String (o.max) + ", got \"";
            // Widened before the step, since a limit may be the end of int itself: -2147483648 - 1
            // is -2147483649, which an int cannot hold.
            const auto below = juce::String ((juce::int64) o.min - 1), above = juce::String ((juce::int64) o.max + 1);
            EXPECT_EQ (with (below), o.name + range + below + "\"");
            EXPECT_EQ (with (above), o.name + range + above + "\"");
            // A 1 with 19 zeros is more than a signed 64-bit number holds (about 9.2 * 10^18). It
            // must still be reported as out of range, with its digits as typed.
            EXPECT_EQ (with ("1" + juce::String::repeatedString ("0", 19)), o.name + range + "1" + juce::String::repeatedString ("0", 19) + "\"");
            // Both limits belong to the range, and a blank before the number is accepted.
            EXPECT_EQ (with (juce::String (o.min)), "");
            EXPECT_EQ (with (" " + juce::String (o.max)), "");
        }
    }
    EXPECT_GT (integers, 0) << "no integer option left to check";

    // Past what an int holds, not wrapped round into another product.
    const auto bad = lumo ({ "firmware", "list", "--pid", "4294967377" });
    // 4294967377 is 2^32 + 81, so cut to 32 bits it would become 81, the K-Dorn's product number.
    EXPECT_EQ (bad.exitCode, 2);
    EXPECT_TRUE (bad.err.startsWith ("lumo: --pid needs a number from -2147483648 to 2147483647, got \"4294967377\"\n")) << bad.err;
    EXPECT_EQ (bad.out, "");
}

TEST_F (CommandArguments, StrayArgumentsAndRepeatedOptions)
{
    const auto& message = *std::find_if (Cli::commands().begin(), Cli::commands().end(),
                                         [] (const Cli::Command& c) { return juce::String (c.name) == "message"; });
    // Arguments after the command's words, with the refusal expected or "" for none. The word
    // after --mode is its value even when it looks like an option, and a lone "-" counts as the
    // positional argument. A mode's name may be written in lower case.
    const std::pair<juce::StringArray, const char*> cases[] = {
        { { "a.lumo", "b.lumo" }, "unexpected argument: b.lumo" },
        { { "--toggle", "--toggle" }, "unexpected argument: --toggle" },
        { { "--mode", "GTR", "a.lumo", "--mode", "CC" }, "unexpected argument: --mode" },
        { { "--mode", "Cubase", "--port", "x" }, "unknown option \"--port\" for message" }, // unknown ones first
        { { "-", "--mode", "--toggle" }, "unknown mode \"--toggle\"; the modes are 0 GTR, 1 Live (Ableton Live), 2 Logic, "
                                         "3 Samplitude (Samplitude/Cubase), 4 Note, 5 CC, 6 Program" },
        { { "--slave", "-", "--mode", "live" }, "" },
    };
    for (const auto& [args, reason] : cases)
        EXPECT_EQ (refusal (message, args), reason) << args.joinIntoString (" ");

    // The flag --slave takes no value, so "m.lumo" after it stays the positional argument. The
    // mode is kept as typed, and the folder passed in comes back from folder().
    const auto values = Cli::readArguments (message, { "--slave", "m.lumo", "--mode", "live" }, dir);
    EXPECT_EQ (values.positional, "m.lumo");
    EXPECT_EQ (values.text ("--mode"), "live");
    EXPECT_TRUE (values.has ("--slave"));
    EXPECT_FALSE (values.has ("--toggle"));
    EXPECT_EQ (values.folder(), dir);
}

TEST_F (CommandArguments, TheFaultsInTheHelpAreTheEmulatorsOwn)
{
    // Wrapped where the help has always broken it.
    const auto help = lumo ({ "--help" }).out;
    EXPECT_TRUE (help.contains ("\n  --virtual-fault KIND     make unit 1's emulated boot loader misbehave (needs --virtual-devices): "
                                "silent-connect,\n"
                                "                           silent-erase, silent-block:N, restart-needed, silent-reset, vanish-block:N, late:MS, no-return\n"))
        << help;
    for (const auto& name : BootLoaderDevice::Fault::namesForHelp())
    {
        // A name must follow a blank and end at a comma or a line break, so it is not found inside
        // a longer name.
        EXPECT_TRUE (help.contains (" " + name + ",") || help.contains (" " + name + "\n")) << name;
        // "silent-block:N" becomes "silent-block:25", while "no-return" has no colon and stays
        // whole.
        const auto withValue = name.upToFirstOccurrenceOf (":", true, false) + (name.containsChar (':') ? "25" : "");
        EXPECT_TRUE (BootLoaderDevice::Fault::parse (withValue).has_value()) << withValue;
    }
}
