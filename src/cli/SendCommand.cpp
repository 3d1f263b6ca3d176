/*
 * Runs the mapping steps, then sends through the chosen port: the editor's messages for --all, a
 * plain sysex file unchanged, or otherwise the session's data.
 */
#include "Commands.h"
#include "MappingSteps.h"

#include "app/EditorSession.h"
#include "app/MappingEditor.h"

int Cli::send (const Values& values)
{
    const auto port = values.text ("--port");
    const bool all = values.has ("--all");
    const auto steps = MappingSteps::from (values);

    const auto result = steps.run ([&] (EditorSession& session) {
        session.choosePort (port);
        // Tested first, so --all wins even when the steps hold only a sysex file.
        if (all)
            return session.sendBlocking (MappingEditor::messagesToSend (true));
        if (steps.isSysex() && ! steps.mode.has_value() && ! steps.toggle && ! steps.slave)
            return session.sendBlocking (steps.sysexMessages); // the file's messages, as they are
        return session.sendData();
    });

    if (result.failed())
        return fail (result.getErrorMessage());

    printLine ("Done!");
    return Exit::ok;
}
