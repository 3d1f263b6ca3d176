#pragma once

#include "CliCommon.h"

#include "app/EditorSession.h"
#include "midi/Messages.h"
#include "model/CtMode.h"
#include "options/OptionTable.h"

#include <functional>
#include <optional>
#include <vector>

/** What `lumo message` and `lumo send` share: the editor's steps from start-up to the mapping
    message, through the same session as the editor window. */
namespace Cli
{
    struct MappingSteps
    {
        juce::File file;             // loaded when set: a mapping file, or a SysEx file (*.syx)
        std::optional<CtMode> mode;  // chosen in the mode selector when set
        bool toggle = false;
        bool slave = false;

        /** The messages of a SysEx file, as read, once run() has taken them. */
        mutable std::vector<MappingMessage> sysexMessages;

        bool isSysex() const { return EditorSession::isSysexFile (file); }

        /** FILE, --mode, --toggle and --slave as the command table read them. */
        static MappingSteps from (const Options::Values& values);

        /** Starts the editor state from the factory maps, runs the steps as edits of a session,
            then `then` on it when they worked, and ends the state (nothing is written to the
            settings). Fails with the load failure of a bad file, or with what `then` gives. */
        juce::Result run (const std::function<juce::Result (EditorSession&)>& then) const;
    };
} // namespace Cli
