#pragma once

#include "control_app/shell/DeviceServerLauncher.h"
#include "shared/model/values/ValueModelService.h"
#include "shared/network/controller/NetworkController.h"

#include "shared/model/values/ReceivedValueModels.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** Checks the device server's version whenever the device filter reports a device (or its removal),
    and either binds the device or replaces an outdated server with the installed one.

    A server at least as new as this program has its device bound: the value-model service is filled
    from the device's "VMs" and onBindDevice does the rest (undo histories, windows). An outdated one is
    asked to quit (command 11 to its own connection) or, when too old to understand that, has its
    process ended; after a short wait the installed server is started.

    The installed server is tried once per run: when the server that reports after that replacement is
    outdated too, onReplacementFailed is called once and no server is ended again. Until then, reports
    of the replaced server's other devices (it may publish several) change nothing: the replacement
    has not answered yet.

    The filter reports every wanted device again whenever the tree changes its structure; each device
    is remembered with its "uid" and "key", and a report of one that is known and unchanged is no event
    while a device is bound, so a second device does not make the first one bind again (which would
    clear the value models and every undo history).

        DeviceServerVersionCheck check (controller, service, launcher);
        check.onBindDevice = [this] (const juce::ValueTree& device) { undo.setState (device); windows.setDevice (device, service); };
        shared::NetworkDeviceFilter filter (client.getConnectedNodesTree(), productIds,
                                            [&] (juce::ValueTree& device) { check.onDeviceTreeChanged (device); });

    Message thread only. The wait after quitting blocks the calling thread.
*/
class DeviceServerVersionCheck
{
public:
    /** This program's version: older servers are replaced. */
    static constexpr const char* requiredVersion = "1.3.5";

    /** Older servers do not understand the quit command and have their process ended. */
    static constexpr const char* lowestQuittableVersion = "1.0.5";

    /** How long an outdated server has to end before the installed one starts. */
    static constexpr int quitWaitMs = 500;

    /** Nothing here is owned; everything must outlive the check. */
    DeviceServerVersionCheck (maronel::network::NetworkController& controller,
                              shared::ValueModelService& valueModels,
                              DeviceServerLauncher& launcher);

    /** The filter's report: a device node of a wanted product, or an invalid tree when it went away.
        A device already handled (same tree, "uid" and "key") changes nothing while a device is bound.
    */
    void onDeviceTreeChanged (const juce::ValueTree& device);

    /** Called after the value models are bound, with the device or an invalid tree (unbind). */
    std::function<void (const juce::ValueTree& device)> onBindDevice;

    /** Called once per run when the installed server turned out to be outdated as well, with its version. */
    std::function<void (const juce::String& serverVersion)> onReplacementFailed;

    /** Blocks for the given milliseconds; tests replace it with a wait on a condition. */
    std::function<void (int milliseconds)> wait = [] (int ms) { juce::Thread::sleep (ms); };

    /** The version of the server that published the device: its "Devices" node's "version". */
    static juce::String getServerVersion (const juce::ValueTree& device);

private:
    /** A device as it was when it was last handled, and the root of the tree it stood in then. */
    struct HandledDevice
    {
        juce::ValueTree device, root;
        juce::var uid, key;
    };

    bool isRepeat (const juce::ValueTree& device) const;
    void remember (const juce::ValueTree& device);
    void forgetDevicesThatLeft();
    void replaceServer (const juce::ValueTree& device, const juce::String& serverVersion);
    void sendQuit (const juce::ValueTree& device);
    void terminateServer();
    void bind (const juce::ValueTree& device);

    maronel::network::NetworkController& controller;
    shared::ValueModelService& valueModels;
    shared::ReceivedValueModels receivedModels { valueModels };
    DeviceServerLauncher& launcher;

    bool handledAny = false;
    juce::ValueTree current;                    // the device last acted on: bound, or its server replaced
    std::vector<HandledDevice> handledDevices;

    bool replacementTried = false;
    bool failureReported = false;
    juce::ValueTree replacedServer;             // the "Devices" node of the server asked to quit

    JUCE_DECLARE_NON_COPYABLE (DeviceServerVersionCheck)
};
