#include "Commands.h"

int Cli::send (Args&)
{
    return fail ("lumo send is not built yet");
}
