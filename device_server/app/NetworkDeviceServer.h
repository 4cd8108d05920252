#pragma once

#include "shared/model/devices/DeviceManager.h"
#include "shared/logging/RepeatedLineLog.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/sync/ThrottledValueTreeSynchroniser.h"
#include "shared/network/messages/ValueTreeMessage.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

/** Publishes the trees of the connected devices to the clients of the device server.

    The server tree is "Node" {"uid": the controller's node id} > "Devices" {"version": the server's
    version} > one "Device" tree per device, in order of arrival (the device's own tree, not a copy).
    A client gets the whole tree (104) when its announce arrives over its accepted connection, and
    every later change (105) as the tree changes; changes of structure go out at once, property
    changes every 50 ms. The whole tree goes out in one 104 however large it is. When a block of
    changes cannot be sent, every client gets the whole tree again instead, so no mirror drifts; a
    client whose whole tree cannot be sent (larger than a frame) is logged and disconnected, so it
    connects again rather than keep a mirror that is not the server's.

    A client's block of changes (105) applies all or nothing: only "value" of existing, editable
    parameter nodes, with a number, a boolean or a short text; the parameter's model constrains it.
    So a client sets values but never adds, removes or moves nodes nor touches any other property;
    the applied changes go out to every client, the sender included. Whatever of a block the server
    did not take as it was written (refused, or constrained by a model) is answered to the writer
    alone with the value the server holds (or the property's removal, when the server has none), and
    a block that names a node the server does not have with the whole tree, so that the writer's
    mirror never keeps what the server does not hold.

    For a client on another machine that has an entry in the state file, the entry's "name" and
    "connected" follow the client; "connected" is cleared when its node leaves and when the server
    starts and ends.

    Message thread, except the property flushes, which send from the synchroniser's timer thread.
*/
class NetworkDeviceServer : public shared::DeviceManager::Listener,
                            public maronel::network::INodeStateManager::Listener
{
public:
    explicit NetworkDeviceServer (maronel::network::NetworkController& controller);
    ~NetworkDeviceServer() override;

    /** Publishes the manager's devices, those it holds now and those that come later. */
    void setDeviceManager (shared::DeviceManager* manager);

    juce::ValueTree getNodeTree() const         { return nodeTree; }

    /** The application registers its own commands on this tree (device key -1). */
    juce::ValueTree getDevicesTree() const      { return devicesTree; }

    void deviceAdded (shared::Device* device) override;
    void deviceRemoved (shared::Device* device) override;

    void nodeConnected (maronel::network::INode* node) override;
    void nodeDisconnected (maronel::network::INode* node) override;
    void nodeRemoved (maronel::network::INode* node) override;

    /** Applies a client's change records (message 105), all or none. */
    void applyRemoteChange (const shared::messages::ValueTreeChangesMessage& message);

    /** The longest text a client may set as a value. */
    static constexpr int maximumClientTextLength = 1024;

    /** Whether a client may set the property of the node to the value. */
    static bool isClientChangeAllowed (const juce::ValueTree& node, const juce::Identifier& property, const juce::var& value);

private:
    void sendChanges (const void* data, std::size_t numBytes);
    void answerWriter (const shared::messages::ValueTreeChangesMessage& message);
    void sendWholeTree (int connectionId);
    void sendWholeTreeToEveryClient();

    maronel::network::NetworkController& controller;
    juce::ValueTree nodeTree { "Node" };
    juce::ValueTree devicesTree { "Devices" };
    std::vector<shared::DeviceManager*> deviceManagers;
    std::unique_ptr<shared::ThrottledValueTreeSynchroniser> synchroniser;
    juce::MemoryBlock wholeTree;
    juce::uint64 wholeTreeChanges = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    // A client may send refused changes without end: one line a minute per client, the rest counted.
    shared::RepeatedLineLog refusedChanges { 32, "other clients",
                                             [] (const juce::String& sender, int repeats)
                                             { return "... " + juce::String (repeats) + " more changes from " + sender + " refused in the last minute"; } };

    JUCE_DECLARE_NON_COPYABLE (NetworkDeviceServer)
};
