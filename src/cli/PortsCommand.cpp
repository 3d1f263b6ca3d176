#include "Commands.h"

int Cli::ports (Args&)
{
    return fail ("lumo ports is not built yet");
}
