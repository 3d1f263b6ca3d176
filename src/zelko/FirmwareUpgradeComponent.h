#pragma once

namespace zelko
{
    /** The firmware upgrade wizard panel.

        Only the nested boot-loader handler is declared here for now; it is defined in
        FirmwareUpgradeHandler.h, so lumo and the tests can drive the handler without the panel. */
    class FirmwareUpgradeComponent
    {
    public:
        class MidiInputHandler;
    };
} // namespace zelko
