#include "control_app/shell/DeviceServerVersionCheck.h"

#include "control_app/shell/DeviceCommandSender.h"
#include "platform/ProcessList.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/VersionComparison.h"

#include <algorithm>

namespace treeIds = shared::treeIds;

DeviceServerVersionCheck::DeviceServerVersionCheck (maronel::network::NetworkController& networkController,
                                                    shared::ValueModelService& service,
                                                    DeviceServerLauncher& serverLauncher)
    : controller (networkController), valueModels (service), launcher (serverLauncher)
{
}

juce::String DeviceServerVersionCheck::getServerVersion (const juce::ValueTree& device)
{
    if (! device.isValid())
        return {};

    return device.getParent()[treeIds::version].toString();
}

bool DeviceServerVersionCheck::isRepeat (const juce::ValueTree& device) const
{
    if (! handledAny)
        return false;

    if (! device.isValid())
        return ! current.isValid();

    // A known device reported after an unbind is bound again: it may be all that is left.
    if (! current.isValid())
        return false;

    for (const auto& handled : handledDevices)
        if (handled.device == device)
            return device[treeIds::uid] == handled.uid && device[treeIds::key] == handled.key;

    return false;
}

void DeviceServerVersionCheck::remember (const juce::ValueTree& device)
{
    if (! device.isValid())
        return;

    const HandledDevice entry { device, device.getRoot(), device[treeIds::uid], device[treeIds::key] };

    for (auto& handled : handledDevices)
    {
        if (handled.device == device)
        {
            handled = entry;
            return;
        }
    }

    handledDevices.push_back (entry);
}

void DeviceServerVersionCheck::forgetDevicesThatLeft()
{
    // A device taken out of its tree (alone or with its server) no longer stands where it was handled.
    handledDevices.erase (std::remove_if (handledDevices.begin(), handledDevices.end(),
                                          [] (const HandledDevice& handled) { return handled.device.getRoot() != handled.root; }),
                          handledDevices.end());
}

void DeviceServerVersionCheck::onDeviceTreeChanged (const juce::ValueTree& device)
{
    // The filter reports every wanted device again whenever anything below the servers' trees comes or
    // goes; binding anew each time would reset every window for nothing.
    if (isRepeat (device))
        return;

    handledAny = true;
    current = device;
    forgetDevicesThatLeft();
    remember (device);

    const auto serverVersion = getServerVersion (device);
    launcher.log ("MDM running: " + serverVersion);

    if (device.isValid() && ! shared::isVersionAtLeast (serverVersion, requiredVersion))
        replaceServer (device, serverVersion);
    else
        bind (device);
}

void DeviceServerVersionCheck::replaceServer (const juce::ValueTree& device, const juce::String& serverVersion)
{
    // The server started in place of an outdated one is the installed one: when that is outdated too,
    // replacing it again would only restart it over and over.
    const auto server = device.getParent();

    if (replacementTried)
    {
        // Another device of the server being replaced: the replacement has not answered yet.
        if (server.isValid() && server == replacedServer)
            return;

        if (! failureReported)
        {
            failureReported = true;
            launcher.log ("MDM still outdated after its restart: " + serverVersion);

            if (onReplacementFailed)
                onReplacementFailed (serverVersion);
        }

        return;
    }

    replacementTried = true;
    replacedServer = server;
    launcher.log (juce::String ("MDM required: ") + requiredVersion);

    if (shared::isVersionAtLeast (serverVersion, lowestQuittableVersion))
    {
        launcher.log ("Quiting MDM via command message");
        sendQuit (device);
    }
    else
    {
        terminateServer();
    }

    wait (quitWaitMs);

    if (tavra::platform::isOtherProcessRunning (launcher.getProgramName()))
        launcher.log ("Failed to quit MDM");

    launcher.launch ({});
}

void DeviceServerVersionCheck::sendQuit (const juce::ValueTree& device)
{
    DeviceCommandSender (controller).sendToServerOf (device, shared::CommandManager::quit);
}

void DeviceServerVersionCheck::terminateServer()
{
    const auto& name = launcher.getProgramName();

    // This program never has the server's name, so every process found is a server.
    for (auto pid : tavra::platform::findProcessesByName (name))
        launcher.log ("Terminate MDM (PID: " + juce::String (pid) + ") using SIGTERM");

    tavra::platform::terminateProcesses (name);
}

void DeviceServerVersionCheck::bind (const juce::ValueTree& device)
{
    receivedModels.bind (device);

    if (onBindDevice)
        onBindDevice (device);
}
