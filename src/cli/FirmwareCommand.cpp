#include "Commands.h"

int Cli::firmware (Args&)
{
    return fail ("lumo firmware is not built yet");
}
