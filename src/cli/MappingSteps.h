#pragma once

#include "CliCommon.h"

#include "model/CtMode.h"

#include <optional>

/** What `lumo message` and `lumo send` share: the editor's steps from start-up to the mapping
    message, through the same editing code as the editor window. */
namespace Cli
{
    struct MappingSteps
    {
        juce::File file;             // loaded when set
        std::optional<CtMode> mode;  // chosen in the mode selector when set
        bool toggle = false;
        bool slave = false;

        /** Takes FILE, --mode, --toggle and --slave from the arguments; usage errors throw. */
        static MappingSteps take (Args& args);

        /** Starts the editor state from the factory maps and runs the steps; fails with the
            load failure of a bad file. */
        juce::Result run() const;
    };

    /** A mode from a slug, a display name (either ignoring case) or a number 0-6; a usage error otherwise. */
    CtMode parseMode (const juce::String& text);

    /** Ends the editor state of a command (nothing is written to the settings). */
    void finishEditorState();
} // namespace Cli
