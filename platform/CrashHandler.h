#pragma once

#include <juce_core/juce_core.h>

namespace tavra::platform
{
    /** From now on a fatal signal (segmentation fault, bus error, illegal instruction, arithmetic
        error, abort, and so an uncaught exception too) writes `firstLine` and then the stack backtrace
        as one more line to the current logger, and the process ends without any dialog.
    */
    void installCrashHandler (const juce::String& firstLine);
}
