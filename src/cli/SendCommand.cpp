#include "Commands.h"
#include "MappingSteps.h"

#include "app/SteloPlus.h"

int Cli::send (Args& args)
{
    const auto port = args.takeOption ("--port");
    const auto steps = MappingSteps::take (args);
    args.expectEnd();

    auto result = steps.run();
    if (result.wasOk())
    {
        auto* state = SteloPlus::singletonHolder.get();
        state->setCurrentOutputDevice (port);
        result = state->sendCurrentMapping();
    }
    finishEditorState();

    if (result.failed())
        return fail (result.getErrorMessage());

    printLine ("Done!");
    return Exit::ok;
}
