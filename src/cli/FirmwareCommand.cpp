#include "Commands.h"

int Cli::firmware (Args& args)
{
    const auto sub = args.takePositional();
    if (sub == "flash")
        return firmwareFlash (args);
    if (sub == "list")
        return fail ("lumo firmware list is not built yet");
    throw UsageError ("firmware needs list or flash");
}
