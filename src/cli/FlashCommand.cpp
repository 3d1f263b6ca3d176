#include "Commands.h"

int Cli::firmwareFlash (Args&)
{
    return fail ("lumo firmware flash is not built yet");
}
