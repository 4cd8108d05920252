/*
 * Works out the control program's path from this process's own and starts it; both ways of
 * starting share one helper and differ only in the arguments.
 */
#include "device_server/app/ControlProgram.h"

#include "platform/ProcessStarter.h"

namespace
{
    bool start (const juce::StringArray& arguments)
    {
        const auto program = ControlProgram::find (juce::File::getSpecialLocation (juce::File::currentExecutableFile));

        if (! program.existsAsFile())
            return false;

        return tavra::platform::ProcessStarter::get().startProcess (program, arguments);
    }
}

juce::File ControlProgram::find (const juce::File& runningProgram)
{
    const auto path = runningProgram.getFullPathName();
    // Case-sensitive, and the first match counts, in a folder name as well.
    const auto at = path.indexOf (programName);

    if (at >= 0)
        return juce::File (path.substring (0, at + juce::String (programName).length()));

    // A program at /opt/tavra/server gets /opt/tavra/TAVRA Control.
    return runningProgram.getSiblingFile (programName);
}

bool ControlProgram::open()
{
    return start ({});
}

bool ControlProgram::startWithExitAll()
{
    return start ({ "exitall" });
}
