#include "Commands.h"

int Cli::identify (Args&)
{
    return fail ("lumo identify is not built yet");
}
