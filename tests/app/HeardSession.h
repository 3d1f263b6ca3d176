/*
 * Records the argument of each sessionChanged call in order, so a test can ask whether any call
 * carried a given bit.
 */
#pragma once

#include "app/EditorSession.h"

#include <algorithm>
#include <vector>

/** Counts what the session says changed. */
struct HeardSession final : EditorSession::Listener
{
    void sessionChanged (int what) override { changes.push_back (what); }
    bool any (int bit) const { return std::any_of (changes.begin(), changes.end(), [bit] (int w) { return (w & bit) != 0; }); }
    std::vector<int> changes;
};
