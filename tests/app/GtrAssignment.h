#pragma once

#include "midi/Presses.h"

#include <cstdint>
#include <vector>

namespace presses
{
    using Bytes = std::vector<std::uint8_t>;

    /** GTR's factory assignment, written out: controllers 23, 24, 20, 21, 16, 17, 18, 19 on channel 1. */
    inline Presses::Assignment gtr()
    {
        Presses::Assignment a;
        a.type = 11;
        a.channels.fill (1);
        a.values = { 23, 24, 20, 21, 16, 17, 18, 19 };
        return a;
    }
} // namespace presses
