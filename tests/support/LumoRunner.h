#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

/** What a run of the lumo tool left behind. */
struct LumoRun
{
    int exitCode = -1;
    juce::String out, err;

    juce::String lastErrLine() const;
};

/** Runs the built lumo tool in `folder`, so relative paths resolve there; stdout and stderr kept apart. */
LumoRun runLumo (const juce::StringArray& args, const juce::File& folder);

/** A scratch folder per test, removed afterwards, in which lumo runs. */
class LumoTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    LumoRun lumo (const juce::StringArray& args) { return runLumo (args, dir); }

    juce::File write (const juce::String& name, const juce::String& text);

    juce::File dir;
};
