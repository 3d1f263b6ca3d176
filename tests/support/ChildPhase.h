#pragma once

#include "support/Environment.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

/** The first run of a round trip, in a child process of this test binary: the editor state
    exists once per run, so "starting again" needs a new process. The child's test is disabled,
    so that it is no test of its own, and run here by name, with a time limit; it finds `folder`
    in the environment variable `variable`. */
inline bool runChildPhase (const juce::String& testName, const char* variable, const juce::File& folder)
{
    setenv (variable, folder.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess child;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const bool started = child.start (juce::StringArray { exe.getFullPathName(), "--gtest_also_run_disabled_tests",
                                                          "--gtest_filter=" + testName });
    unsetenv (variable);
    if (! started)
        return false;

    // Its output is a few lines, well within what the pipe holds while it runs.
    if (! child.waitForProcessToFinish (60000))
    {
        child.kill();
        ADD_FAILURE() << testName << " did not finish within a minute";
        return false;
    }
    const auto output = child.readAllProcessOutput();
    return child.getExitCode() == 0 && output.contains ("[  PASSED  ] 1 test");
}
