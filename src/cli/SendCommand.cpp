#include "Commands.h"
#include "MappingSteps.h"

#include "app/EditorSession.h"
#include "app/MappingEditor.h"

int Cli::send (const Values& values)
{
    const auto port = values.text ("--port");
    const bool all = values.has ("--all");
    const auto steps = MappingSteps::from (values);

    auto result = juce::Result::ok();
    {
        EditorSession session;
        result = steps.run (session);
        if (result.wasOk())
        {
            session.choosePort (port);
            if (all)
                result = session.sendBlocking (MappingEditor::messagesToSend (true));
            else if (steps.isSysex() && ! steps.mode.has_value() && ! steps.toggle && ! steps.slave)
                result = session.sendBlocking (steps.sysexMessages); // the file's messages, as they are
            else
                result = session.sendData();
        }
    }
    finishEditorState();

    if (result.failed())
        return fail (result.getErrorMessage());

    printLine ("Done!");
    return Exit::ok;
}
