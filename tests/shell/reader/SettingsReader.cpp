// Prints the maps stored in a settings folder (the "modes" XML), read the way the editor reads
// them, so the window tests check what a quit wrote without knowing the file format. With a key,
// prints that key's value instead; with a key and a value, stores the value, as a quit would.
//   lumo_settings_reader DIR [KEY [VALUE]]

#include "app/Settings.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 4)
    {
        std::cerr << "usage: lumo_settings_reader DIR [KEY [VALUE]]\n";
        return 2;
    }

    Settings settings (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    auto* props = settings.getCommonSettings (true);
    const juce::String key (argc > 2 ? argv[2] : "modes");
    if (argc == 4)
    {
        if (props == nullptr)
            return 1;
        props->setValue (key, juce::String (juce::CharPointer_UTF8 (argv[3])));
        return settings.saveIfNeeded() ? 0 : 1;
    }

    if (props == nullptr || ! props->containsKey (key))
    {
        std::cerr << "no " << key << " stored under " << argv[1] << "\n";
        return 1;
    }
    std::cout << props->getValue (key) << std::endl;
    return 0;
}
