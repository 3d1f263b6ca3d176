#pragma once

#include <juce_core/juce_core.h>

/** Names of the value-tree types and properties of the controller maps. */
namespace Tags
{
    inline const juce::Identifier modes { "modes" };
    inline const juce::Identifier map { "map" };
    inline const juce::Identifier mode { "mode" };
    inline const juce::Identifier name { "name" };
    inline const juce::Identifier controls { "controls" };
    inline const juce::Identifier control { "control" };
    inline const juce::Identifier id { "id" };
    inline const juce::Identifier kind { "kind" };
    inline const juce::Identifier chan { "chan" };
    inline const juce::Identifier value { "value" };
} // namespace Tags
