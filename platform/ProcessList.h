#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tavra::platform
{
    /** The current user's processes whose executable's file name is exactly `name` (no substring
        match, other users' processes never), this process included.
    */
    std::vector<int> findProcessesByName (const juce::String& name);

    /** Whether such a process other than this one runs. */
    bool isOtherProcessRunning (const juce::String& name);

    /** Asks every such process other than this one to end (SIGTERM); returns how many were asked. */
    int terminateProcesses (const juce::String& name);
}
