#pragma once

// The firmware server's address belongs to the protocol half; the editor's start-up reaches it here.
#include "upgrade/FirmwareServer.h"
