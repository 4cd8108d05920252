#pragma once

#include "shared/model/devices/MeterGroupInfo.h"

/** The meter set at `setIndex` of a device's "Meters" node, with what the meter client needs to deliver
    its levels: the server node's "uid" and the device's "key". False, leaving the outputs untouched, when
    the node is not inside a server's "Node" and a "Device", one of them lacks its id, or there is no such
    set.

        shared::MeterGroupInfo post;
        juce::int64 uid; int key;
        if (findMeterSet (device.getChildWithName ("Meters"), post, uid, key, 1)) ...
*/
bool findMeterSet (const juce::ValueTree& meters, shared::MeterGroupInfo& set, juce::int64& nodeUid, int& deviceKey, int setIndex);
