#pragma once

#include <juce_core/juce_core.h>

/** Where the device server finds the control program, and how it starts it. */
class ControlProgram
{
public:
    static constexpr const char* programName = "TAVRA Control";

    /** The running program's path cut just after the first "TAVRA Control" when it holds that
        text (the server installed inside the control program's folder), else "TAVRA Control" beside it.
    */
    static juce::File find (const juce::File& runningProgram);

    /** Starts the control program found beside this process, if it exists. */
    static bool open();

    /** Starts it with "exitall", so that a running control program ends too. */
    static bool startWithExitAll();
};
