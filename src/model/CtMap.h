#pragma once

#include "CtMode.h"
#include "Tags.h"

#include <juce_data_structures/juce_data_structures.h>

/** A handle onto one mode's controller map. Copies share the tree. */
class CtMap
{
public:
    static constexpr int numControls = 8;

    /** Builds a new map of the mode with the factory assignment; loads the defaults into the image. */
    explicit CtMap (CtMode mode);

    /** Wraps an existing tree; nothing is copied, checked or changed. */
    explicit CtMap (const juce::ValueTree& tree);

    CtMode getCtMode() const;

    juce::ValueTree getControl (int position) const;
    juce::ValueTree getControlById (int controlId) const;

    void reset();
    void addMissingProperties();
    void setDefaultValues();

    const juce::ValueTree& getTree() const { return tree; }
    bool isValid() const { return tree.isValid(); }

private:
    juce::ValueTree tree;
};
