#pragma once

#include "shared/model/devices/CommandManager.h"
#include "shared/model/devices/NetworkDeviceClient.h"
#include "shared/network/controller/NetworkController.h"

#include <juce_data_structures/juce_data_structures.h>

/** Sends a command about one mirrored device to the device server that published it, over that
    server's own connection: another server on this machine never hears a command meant for a device
    it does not have (their device keys overlap).

    @code
    DeviceCommandSender sender (controller);
    sender.sendPayload (device, shared::CommandManager::launchDfu, {});
    @endcode

    Message thread only.
*/
class DeviceCommandSender
{
public:
    /** Not owned; must outlive the sender. With the program's mirrors, the changes still waiting in the
        server's mirror go out before each command, so that the command never overtakes them.
    */
    explicit DeviceCommandSender (maronel::network::NetworkController& controller,
                                  const shared::NetworkDeviceClient* mirrors = nullptr);

    /** The device's command with its arguments (sent as one array). False when the device's server
        is not connected (or not known), or when the message does not fit: nothing is sent then.
    */
    bool send (const juce::ValueTree& device, int commandId, const juce::Array<juce::var>& arguments);

    /** The device's command with the payload as it stands: a void var for the commands that take none
        (reboot, firmware update), otherwise as send.
    */
    bool sendPayload (const juce::ValueTree& device, int commandId, const juce::var& payload);

    /** A command of the server application itself (device key -1, e.g. quit) to the device's server,
        without a payload: the application's commands take none.
    */
    bool sendToServerOf (const juce::ValueTree& device, int commandId);

    /** The mirrored server node above the device (the nearest "Node"), or an invalid tree. */
    static juce::ValueTree findServerNode (const juce::ValueTree& device);

    /** The command message as it goes out: the device's key, the arguments wrapped once. */
    static shared::messages::DeviceCommandMessage makeMessage (const juce::ValueTree& device, int commandId,
                                                               const juce::Array<juce::var>& arguments);

    /** The command message with the payload as it stands (a void var: none). */
    static shared::messages::DeviceCommandMessage makePayloadMessage (const juce::ValueTree& device, int commandId,
                                                                      const juce::var& payload);

    /** The largest binary argument a command can carry alone in one message over TCP, in an array or
        as the payload itself.
    */
    static juce::int64 getLargestBlockArgument();

private:
    bool sendOverServerConnection (const juce::ValueTree& device, shared::messages::DeviceCommandMessage& message);

    maronel::network::NetworkController& controller;
    const shared::NetworkDeviceClient* mirrors;

    JUCE_DECLARE_NON_COPYABLE (DeviceCommandSender)
};
