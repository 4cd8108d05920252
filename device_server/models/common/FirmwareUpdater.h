#pragma once

#include <juce_core/juce_core.h>

/** The firmware updater's program name. */
inline constexpr const char* firmwareUpdaterProgramName = "MaronelDFU";

/** Where the firmware updater is for a program at this path: when the path contains the updater's
    name, the path cut after its first occurrence; otherwise the updater next to the program.
*/
juce::File findFirmwareUpdater (const juce::File& runningProgram);

/** Starts the firmware updater (without arguments, not waiting for it) and asks the device server to
    quit, also when the updater cannot be started. The result is ignored, so that this can be the
    callback of the firmware-update alert.
*/
void launchFirmwareUpdater (int result = 0);
