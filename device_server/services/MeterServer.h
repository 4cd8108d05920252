#pragma once

#include "device_server/services/MeterGroupDescription.h"
#include "shared/model/devices/Device.h"
#include "shared/network/dispatch/MessageBroadcaster.h"
#include "shared/network/messages/MeterDataMessage.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** The meters of one device: it describes the device's meter groups in its tree ("Meters" >
    "MtrGrp" {"name", "count", "key"} > "Mtr" {"name"}) and sends their levels as meter data (107) by
    UDP to every connected client.

    Sending starts once the device's tree is published below the server's "Node" tree, whose "uid"
    the data carries with the device's "key"; until then sendMeters does nothing. The device's
    interface owns the meter server and calls sendMeters from its timer.

    Message thread only.
*/
class MeterServer : public juce::ValueTree::Listener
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

    /** Reads every group and, when a client is connected, sends the levels. */
    void sendMeters();

    bool isEnabled() const noexcept                         { return enabled; }
    juce::ValueTree getMetersTree() const                   { return metersTree; }

    /** Follows the device's tree into (or out of) the server's "Node" tree. */
    void valueTreeParentChanged (juce::ValueTree&) override;

protected:
    /** Reads the groups into the message; false while not enabled. */
    bool readMeters();

    /** Sends the message read last when a client is connected. */
    void sendReadMeters();

private:
    struct Group
    {
        MeterGroupDescription description;
        Reader reader;
    };

    bool enabled = false;
    juce::ValueTree metersTree;
    juce::ValueTree deviceTree;
    maronel::network::MessageBroadcaster& broadcaster;
    shared::messages::DeviceMeterDataMessage message;
    std::vector<Group> groups;
    bool reportedSendFailure = false;

    JUCE_DECLARE_NON_COPYABLE (MeterServer)
};
