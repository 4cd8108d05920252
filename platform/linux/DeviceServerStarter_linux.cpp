/*
 * Starts the device server program, through its systemd user unit where one is installed beside
 * it, and on request only after another process has ended. start() chooses between a direct start
 * and a shell script that does the waiting and falls back from the unit to the program.
 */
#include "platform/DeviceServerStarter.h"

#include "platform/ProcessStarter.h"

namespace tavra::platform
{
    namespace
    {
        // $0 the process to wait for (0: none), $1 the program, $2 the unit (empty: none). The unit counts
        // only once it runs the server: a start it skips (its condition unmet) leaves it to the program.
        constexpr const char* startScript =
            "while [ \"$0\" != 0 ] && kill -0 \"$0\" 2>/dev/null; do sleep 0.1; done\n"
            "if [ -n \"$2\" ] && systemctl --user start \"$2\" >/dev/null 2>&1 && systemctl --user is-active --quiet \"$2\"; then\n"
            "  exit 0\n"
            "fi\n"
            "exec \"$1\"\n";
    }

    juce::File DeviceServerStarter::getUnitFile (const juce::File& serverProgram)
    {
        // /usr/lib/tavra-desktop/MaronelDeviceManager: /usr/lib/systemd/user/<unit>.
        return serverProgram.getParentDirectory().getSiblingFile ("systemd").getChildFile ("user").getChildFile (unitName);
    }

    bool DeviceServerStarter::start (const juce::File& serverProgram, int waitForProcess)
    {
        if (! serverProgram.existsAsFile())
        {
            juce::Logger::writeToLog ("Cannot start " + serverProgram.getFullPathName() + ": no such program");
            return false;
        }

        const auto unit = getUnitFile (serverProgram);
        const bool throughUnit = unit.existsAsFile();

        // With no unit to try and no process to wait for, the shell would have nothing to do.
        if (! throughUnit && waitForProcess == 0)
            return ProcessStarter::get().startProcess (serverProgram, {});

        if (throughUnit)
            juce::Logger::writeToLog ("Starting the device server through its user unit " + juce::String (unitName));

        // The arguments after the script become its $0, $1 and $2, so their order is fixed; passed
        // this way, a path with spaces needs no quoting. The result speaks for the shell's start,
        // not the server's.
        return ProcessStarter::get().startProcess (juce::File ("/bin/sh"),
                                                   { "-c", startScript, juce::String (waitForProcess), serverProgram.getFullPathName(),
                                                     throughUnit ? juce::String (unitName) : juce::String() });
    }
}
