#pragma once

#include "CliCommon.h"

/** The lumo commands, one per source file; each takes the arguments after its name. */
namespace Cli
{
    int ports (Args&);
    int message (Args&);
    int send (Args&);
    int identify (Args&);
    int exportSysex (Args&);   // lumo export
    int sheet (Args&);
    int firmware (Args&);      // firmware list | firmware flash
    int firmwareFlash (Args&); // the arguments after "firmware flash"
} // namespace Cli
