#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/** A command-line option described once: its spelling, what value it takes and how that is
    checked, whether it must be given, what completes it in a shell and its help line. The
    editor's options, lumo's global options and each lumo command read theirs from tables of these. */
namespace Options
{
    enum class Type
    {
        flag,    ///< no value
        text,
        integer, ///< decimal, from `min` to `max`
        file,    ///< a path, taken from the current folder
        folder,
        mode,    ///< a mode: slug, display name (either ignoring case) or number
        fault    ///< one of the emulated boot loader's faults
    };

    enum class Need
    {
        optional,
        required, ///< missing (or empty), it is a usage error: "COMMAND needs --NAME VALUE"
        shown     ///< shown as needed, but the command itself says what its absence means
    };

    struct Option
    {
        const char* name;
        const char* valueName = ""; ///< "N", "FILE"...; empty for a flag
        Type type = Type::flag;
        Need need = Need::optional;
        juce::String help = {};
        int min = 0, max = 0;        ///< an integer's range
        const char* extensions = ""; ///< a file's value must end in one of these ("svg png"); empty: any
        const char* patterns = "*";  ///< the files that complete a file's value

        bool takesValue() const { return *valueName != 0; }
        /** "--name VALUE", or "--name" for a flag. */
        juce::String synopsis() const;
    };

    /** Finds an option by its spelling; null when the table has none. */
    const Option* find (const std::vector<Option>& table, const juce::String& name);

    /** What is wrong with a value for the option, in the user's words; empty when nothing is.
        An empty value is not checked here: whether it may be empty is the caller's rule. */
    juce::String problemWith (const Option& option, const juce::String& value);

    /** The options given on a command line and their values. */
    class Values
    {
    public:
        explicit Values (juce::File folder = juce::File::getCurrentWorkingDirectory()) : cwd (std::move (folder)) {}

        void set (const juce::String& name, const juce::String& value) { given[name] = value; }

        /** Whether the option (a flag, or an option with its value) was given. */
        bool has (const juce::String& name) const { return given.count (name) > 0; }
        /** Its value; empty when not given. */
        juce::String text (const juce::String& name) const;
        /** Its value as checked by the table; `otherwise` when not given or empty. */
        int integer (const juce::String& name, int otherwise) const;
        /** Its value taken from the current folder; juce::File() when not given or empty. */
        juce::File file (const juce::String& name) const;

        /** The argument that is not an option (a command takes one at most); empty when none. */
        juce::String positional;

        const juce::File& folder() const { return cwd; }

    private:
        std::map<juce::String, juce::String> given;
        juce::File cwd;
    };

    /** Help lines for `options`, the names padded to one column, long help wrapped. */
    juce::String helpLines (const std::vector<Option>& options);
} // namespace Options
