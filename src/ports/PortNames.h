#pragma once

#include <juce_core/juce_core.h>

/** Port names: what a name tells of the unit behind it, and the names a chooser lists. Each rule
    is named by its use, and the rules differ on purpose: the editor takes any name a unit may be
    listed under, the upgrader must tell one product from another, and a boot loader is known one
    way in the system's list and another in the user's choice. */
namespace PortNames
{
    /** Ports of a device in firmware upgrade mode carry this in their names. */
    inline constexpr const char* bootLoader = "Zelko firmware upgrade";

    /** The upgrader's K-Dorn, among the products' name patterns (matched against the lower-case
        name): "k", any one character, "dorn". */
    inline constexpr const char* kdornProduct = "*k?dorn*";

    // The two boot-loader tests differ on purpose: a port the program writes to unasked must carry
    // the name exactly, while one the user picked is taken in any case, as a whole word.

    /** A boot loader's port in a list the system gives (a unit restarting, the units to reset). */
    bool isBootLoaderPort (const juce::String& portName);

    /** A boot loader's port as the port the user chose in the wizard or names to `lumo`. */
    bool isBootLoaderChoice (const juce::String& portName);
} // namespace PortNames

namespace DeviceHelpers
{
    /** The editor's: whether an output port looks like one it can talk to. Its name holds a "K"
        and "Dorn", or "ZELKO" and "Midi", each anywhere and ignoring case, looser than the
        upgrader's pattern so that no name the system gives a unit hides it from the editor. */
    bool validDeviceName (const juce::String& name);
} // namespace DeviceHelpers

namespace zelko::DeviceHelpers
{
    /** The MIDI output (true) or input (false) port names in the service's order, without exact
        duplicates and without blank names. */
    juce::StringArray getDeviceNames (bool outputs);
} // namespace zelko::DeviceHelpers
