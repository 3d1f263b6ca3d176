#pragma once

#include "CliCommon.h"

#include "options/OptionTable.h"
#include "upgrade/UpgradeSession.h"

/** The lumo commands, one per source file; each is given what the table read for it. */
namespace Cli
{
    using Options::Values;

    int ports (const Values&);
    int message (const Values&);
    int send (const Values&);
    int identify (const Values&);
    int monitor (const Values&);
    int check (const Values&);
    int exportSysex (const Values&); // lumo export
    int sheet (const Values&);
    int firmwareList (const Values&);
    int firmwareDownload (const Values&);
    int firmwareFlash (const Values&);
    /** The same with the upgrade's waits given: lumo runs the real ones, tests shorten them. */
    int firmwareFlash (const Values&, const zelko::UpgradeSession::Timing&);
    int firmwareHistory (const Values&);
    int emulate (const Values&);
} // namespace Cli
