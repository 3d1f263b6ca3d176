#include "Commands.h"
#include "MappingSteps.h"

#include "app/EditorSession.h"
#include "app/SteloPlus.h"
#include "midi/Messages.h"

int Cli::message (const Values& values)
{
    const auto steps = MappingSteps::from (values);

    EditorSession session;
    const auto result = steps.run (session);
    if (result.failed())
    {
        finishEditorState();
        return fail (result.getErrorMessage());
    }

    const auto mode = SteloPlus::singletonHolder.get()->getCurrentCtMode();
    const auto message = Messages::makeStart (mode.type);
    finishEditorState();

    printLine (juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toUpperCase());
    return Exit::ok;
}
