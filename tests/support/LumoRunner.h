#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

/** What a run of the lumo tool left behind. */
struct LumoRun
{
    int exitCode = -1;
    juce::String out, err;

    /** What the run made in the scratch folders standing in for the tester's own settings (the
        home folder, $XDG_CONFIG_HOME and the common settings folder, /var), relative to them. */
    juce::StringArray madeInSettingsFolders;

    bool killed = false; // it ran past the runner's limit

    juce::String lastErrLine() const;
};

/** How long a run may take before it is killed: generous, and as long as a test may take less a
    margin (the sanitizer builds allow more), so that even the largest paced upgrade fits. */
inline int lumoRunLimitMs()
{
#ifdef LUMO_TEST_TIMEOUT_S
    constexpr int testLimitS = LUMO_TEST_TIMEOUT_S;
#else
    constexpr int testLimitS = 120;
#endif
    return juce::jmax (60, testLimitS - 10) * 1000;
}

/** Runs the built lumo tool in `folder`, so relative paths resolve there; stdout and stderr kept
    apart. The tool never sees the tester's settings: HOME and XDG_CONFIG_HOME point at scratch
    folders, and so does /var, where the common settings live, in a mount namespace of its own
    where one can be made (see commonFolderIsolated). */
LumoRun runLumo (const juce::StringArray& args, const juce::File& folder, const juce::File& stateHome = {});

/** The same for another program of the build (kdorn-lumo), with XDG_RUNTIME_DIR a scratch
    folder too, so that it meets no running editor. */
LumoRun runProgram (const juce::String& program, const juce::StringArray& args, const juce::File& folder,
                    const juce::File& stateHome = {});

/** Whether runLumo can put a scratch folder in the place of /var for the tool. */
bool commonFolderIsolated();

/** A scratch folder per test, removed afterwards, in which lumo runs. */
class LumoTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    LumoRun lumo (const juce::StringArray& args) { return runLumo (args, dir, stateHome()); }

    /** The tool's state folder for this test, kept from run to run. */
    juce::File stateHome() const { return dir.getChildFile ("state"); }

    juce::File write (const juce::String& name, const juce::String& text);

    juce::File dir;
};
