#include "device_server/models/common/FirmwareUpdater.h"

#include "device_server/models/common/DeviceServerHost.h"
#include "platform/ProcessStarter.h"

juce::File findFirmwareUpdater (const juce::File& runningProgram)
{
    const auto path = runningProgram.getFullPathName();
    const juce::String name (firmwareUpdaterProgramName);
    const auto at = path.indexOf (name);

    if (at >= 0)
        return juce::File (path.substring (0, at + name.length()));

    return runningProgram.getSiblingFile (name);
}

void launchFirmwareUpdater (int)
{
    const auto updater = findFirmwareUpdater (juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    // A missing updater is logged by the starter; the server quits all the same.
    tavra::platform::ProcessStarter::get().startProcess (updater, {});
    DeviceServerHost::get().requestQuit();
}
