#include "Commands.h"

int Cli::message (Args&)
{
    return fail ("lumo message is not built yet");
}
