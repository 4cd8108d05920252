#pragma once

#include "device_server/services/MeterGroupDescription.h"
#include "shared/model/devices/Device.h"
#include "shared/network/dispatch/MessageBroadcaster.h"
#include "shared/network/messages/MeterDataMessage.h"
#include "shared/network/nodes/INodeStateManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** The meters of one device: it describes the device's meter groups in its tree ("Meters" >
    "MtrGrp" {"name", "count", "key"} > "Mtr" {"name"}) and sends their levels as meter data (107) by
    UDP to the clients that take them.

    A client takes the groups its meter requests name (MeterRequestMessage); an older client that
    never asks takes every group, as before. Only groups somebody takes are read, and a frame goes
    only to the clients that take some of the device's groups: with nobody taking any, sendMeters
    reads nothing. A group nobody takes is sent as void in its place.

    Silence costs nothing either: a frame equal to the last one sent is not sent again, except once a
    keep-alive period (so a lost datagram is made good) and as the next frame after a client's request
    (so a new listener hears the levels at once).

    Sending starts once the device's tree is published below the server's "Node" tree, whose "uid"
    the data carries with the device's "key"; until then sendMeters does nothing. The device's
    interface owns the meter server and calls sendMeters from its timer.

    Message thread only.
*/
class MeterServer : public juce::ValueTree::Listener,
                    private maronel::network::INodeStateManager::Listener
{
public:
    using Reader = std::function<juce::var()>;

    /** Uses the device's "Meters" child, appending one when there is none. */
    MeterServer (shared::Device& device, maronel::network::MessageBroadcaster& broadcaster);
    ~MeterServer() override;

    /** Adds a group whose levels the reader returns (an array, one value per meter). With key -1 the
        group takes the next index and is described in the tree; with any other key it is used as
        given and not described. Returns the group's index.
    */
    int addMeterGroup (MeterGroupDescription description, Reader reader);

    /** Reads the groups that are taken and sends the levels to the clients that take them. */
    void sendMeters();

    /** The groups (MeterRequestMessage::groupBit of their place) that some connected client able to
        receive datagrams takes; 0 while the device is not published.
    */
    juce::int64 getGroupsTaken() const;

    bool isEnabled() const noexcept                         { return enabled; }
    juce::ValueTree getMetersTree() const                   { return metersTree; }

    /** Between two sends of the same levels. */
    static constexpr juce::uint32 keepAliveMs = 1000;

    /** Follows the device's tree into (or out of) the server's "Node" tree. */
    void valueTreeParentChanged (juce::ValueTree&) override;

protected:
    /** The groups taken may have changed: a client asked, came or went, or the device was published. */
    virtual void takersChanged() {}

    /** The levels of the groups taken, void in the place of the others, in group order. Any one thread
        at a time: the readers keep no state another reads.
    */
    std::vector<juce::var> readGroups (juce::int64 groupsTaken);

    /** Whether levels are worth a frame: a fresh one is wanted, they differ from the last, or the
        keep-alive is due.
    */
    static bool isWorthSending (bool freshWanted, const std::vector<juce::var>& levels,
                                const std::vector<juce::var>& last, juce::uint32 lastMs);

    /** Sends levels read already to the clients that take the device's meters, as the next frame. */
    void sendLevels (std::vector<juce::var> levels);

private:
    struct Group
    {
        MeterGroupDescription description;
        Reader reader;
    };

    struct Taker
    {
        juce::String address;
        int udpPort = 0;
    };

    /** The groups taken, and who takes them. */
    juce::int64 findTakers (std::vector<Taker>* takers) const;
    void send (const std::vector<Taker>& takers);
    void recordSent();

    void nodeConnected (maronel::network::INode*) override;
    void nodeDisconnected (maronel::network::INode*) override;
    void nodeRemoved (maronel::network::INode*) override;
    void nodeMeterRequestChanged (maronel::network::INode*, int deviceKey) override;

    bool enabled = false;
    juce::ValueTree metersTree;
    juce::ValueTree deviceTree;
    maronel::network::MessageBroadcaster& broadcaster;
    shared::messages::DeviceMeterDataMessage message;
    std::vector<Group> groups;
    std::vector<juce::var> lastSent;
    juce::uint32 lastSentMs = 0;
    bool freshFrameDue = true;
    bool reportedSendFailure = false;

    JUCE_DECLARE_NON_COPYABLE (MeterServer)
};
