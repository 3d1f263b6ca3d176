/*
 * Runs the mapping steps, then sends the result to the chosen port while the editor state still
 * exists.
 */
#include "Commands.h"
#include "MappingSteps.h"

#include "app/MappingEditor.h"
#include "app/SendAll.h"
#include "app/SteloPlus.h"

int Cli::send (const Values& values)
{
    const auto port = values.text ("--port");
    const bool all = values.has ("--all");
    const auto steps = MappingSteps::from (values);

    auto result = steps.run();
    if (result.wasOk())
    {
        auto* state = SteloPlus::singletonHolder.get();
        state->setCurrentOutputDevice (port);
        // --all comes first, even with a SysEx file; that file's messages go out unchanged only
        // when no option alters the mapping.
        if (all)
            result = SendAll::sendBlocking (*state, MappingEditor::messagesToSend (true));
        else if (steps.isSysex() && ! steps.mode.has_value() && ! steps.toggle && ! steps.slave)
            result = SendAll::sendBlocking (*state, steps.sysexMessages); // the file's messages, as they are
        else
            result = state->sendCurrentMapping();
    }
    // Reached after success and failure alike, so the state never outlives the command.
    finishEditorState();

    if (result.failed())
        return fail (result.getErrorMessage());

    printLine ("Done!");
    return Exit::ok;
}
