#pragma once

#include "platform/usbaudio_sim/UsbAudioSimControl.h"

#include <juce_core/juce_core.h>

namespace tavra::test
{
    /** usbaudio-sim-ctl of this build, beside the test programs. */
    inline juce::File getSimulatedDriverTool()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("usbaudio-sim-ctl");
    }

    /** Runs usbaudio-sim-ctl in a process of its own, as a user in a shell would: ok when it exits with 0;
        the text is what it printed.
    */
    inline usbaudiosim::Reply runSimulatedDriverTool (const juce::StringArray& arguments)
    {
        juce::StringArray words (getSimulatedDriverTool().getFullPathName());
        words.addArray (arguments);
        juce::ChildProcess tool;
        usbaudiosim::Reply reply;

        if (! tool.start (words, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return reply;

        reply.text = tool.readAllProcessOutput().toStdString();
        reply.ok = tool.waitForProcessToFinish (30000) && tool.getExitCode() == 0;
        return reply;
    }
}
