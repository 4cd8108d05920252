#pragma once

#include <juce_core/juce_core.h>

namespace tavra::platform
{
    /** The one way our programs start the device server: the control program, the firmware updater at its
        end, and the server itself after it ended for a device that left while another stays.

        Where the user's systemd unit is installed with the program (lib/systemd/user/<unit> beside the
        program's folder, as the package lays them out), the start goes through it: the unit's own restart
        and our start are then one start, and the server it runs is the one the unit supervises. Where there
        is none (a build folder, scripts/run.sh), or the user's manager does not run the server (no manager,
        its condition unmet), the program is started directly. Either way a server that runs already takes
        the start over and keeps serving (its single instance): one server runs.

        Starts go through ProcessStarter; a start that waits for a process to end, or goes through the unit,
        is a /bin/sh of its own that does so, so no caller waits.
    */
    class DeviceServerStarter
    {
    public:
        /** The device server's systemd user unit. */
        static constexpr const char* unitName = "maronel-device-manager.service";

        /** Where the unit is installed for this program file (it need not exist). */
        static juce::File getUnitFile (const juce::File& serverProgram);

        /** Starts the program; once the process `waitForProcess` has ended, when it is not 0 (a server that
            still holds its single instance, or an updater that a server finds running and ends for).
            False when the program is missing or cannot be started. */
        static bool start (const juce::File& serverProgram, int waitForProcess = 0);
    };
}
