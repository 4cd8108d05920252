#pragma once

#include "tests/support/MessageLoop.h"

#include <juce_core/juce_core.h>

#include <signal.h>

namespace tavra::test
{
    /** Stops a process with SIGSTOP and waits until the system shows it stopped: the signal takes effect
        only when the process is next scheduled, which on a busy machine can be after the test's next
        request has already been answered.
    */
    inline bool stopProcess (pid_t pid)
    {
        if (::kill (pid, SIGSTOP) != 0)
            return false;

        const juce::File stat ("/proc/" + juce::String (pid) + "/stat");

        // The state follows the command name, which ends at the last ')'.
        return waitUntil ([&] { return stat.loadFileAsString().fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('T'); });
    }
}
