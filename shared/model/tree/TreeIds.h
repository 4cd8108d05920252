#pragma once

#include <juce_core/juce_core.h>

namespace shared::treeIds
{
    // The vocabulary of the device tree, shared by the device server, its clients and the files they keep.
    // Names are spelled as they are stored.

    // Node types of the device tree
    inline const juce::Identifier Node { "Node" };
    inline const juce::Identifier Devices { "Devices" };
    inline const juce::Identifier Device { "Device" };
    inline const juce::Identifier State { "State" };
    inline const juce::Identifier VMs { "VMs" };
    inline const juce::Identifier Meters { "Meters" };
    inline const juce::Identifier MtrGrp { "MtrGrp" };
    inline const juce::Identifier Mtr { "Mtr" };
    inline const juce::Identifier Presets { "Presets" };
    inline const juce::Identifier Preset { "Preset" };
    inline const juce::Identifier CMDs { "CMDs" };
    inline const juce::Identifier CMD { "CMD" };
    inline const juce::Identifier Profiles { "Profiles" };
    inline const juce::Identifier Profile { "Profile" };
    inline const juce::Identifier param { "param" };

    // The mixer and the inputs of the main product
    inline const juce::Identifier Mixer { "Mixer" };
    inline const juce::Identifier Mix { "Mix" };
    inline const juce::Identifier Pair { "Pair" };
    inline const juce::Identifier Channel { "Channel" };
    inline const juce::Identifier Inputs { "Inputs" };
    inline const juce::Identifier groupIndex { "groupIndex" };

    // Nodes of the main product's state
    inline const juce::Identifier MasterInput { "MasterInput" };
    inline const juce::Identifier Outputs { "Outputs" };
    inline const juce::Identifier Routers { "Routers" };
    inline const juce::Identifier Router { "Router" };
    inline const juce::Identifier ApplicationSync { "ApplicationSync" };

    // Properties
    inline const juce::Identifier name { "name" };
    inline const juce::Identifier value { "value" };
    inline const juce::Identifier key { "key" };
    inline const juce::Identifier editable { "editable" };
    inline const juce::Identifier uid { "uid" };
    inline const juce::Identifier pid { "pid" };
    inline const juce::Identifier version { "version" };
    inline const juce::Identifier index { "index" };
    inline const juce::Identifier count { "count" };
    inline const juce::Identifier outputId { "outputId" };
    inline const juce::Identifier outputType { "outputType" };

    // Set by the device server on a device's node when the device refused a change: the latest in words,
    // and a number that goes up by one when a new run of refusals starts
    inline const juce::Identifier refusal { "refusal" };
    inline const juce::Identifier refusalNumber { "refusalNumber" };

    // Published by the device server in its "Devices" tree: the maker's devices present on its USB bus that
    // it cannot use, one "InaccessibleDevice" per port, with why ("accessDenied": the udev rule is missing,
    // else the driver's text). Updated at every enumeration; an entry goes when its device becomes usable or leaves.
    inline const juce::Identifier InaccessibleDevices { "InaccessibleDevices" };
    inline const juce::Identifier InaccessibleDevice { "InaccessibleDevice" };
    inline const juce::Identifier port { "port" };
    inline const juce::Identifier reason { "reason" };
    inline const juce::String accessDeniedReason { "accessDenied" };
    // Also on an "InaccessibleDevice": its model's name ("name", from its product id) and whether the maker's
    // udev rule is installed on the server's machine (so the advice is not always to install it)
    inline const juce::Identifier ruleInstalled { "ruleInstalled" };

    // Set by the device server on a device node published without its controls because another program holds
    // the device's audio-control interface: no values until that program lets it go, when the node is
    // replaced by the device's full one
    inline const juce::Identifier heldByOtherProgram { "heldByOtherProgram" };

    // Room correction
    inline const juce::Identifier RoomCorrection { "RoomCorrection" };
    inline const juce::Identifier Band { "Band" };
    inline const juce::Identifier maxFBands { "maxFBands" };
    inline const juce::Identifier smpteName { "smpteName" };
    inline const juce::Identifier defaultValue { "defaultValue" };

    // The remote-client decisions of the state file
    inline const juce::Identifier RemoteClients { "RemoteClients" };
    inline const juce::Identifier RemoteClient { "RemoteClient" };
    inline const juce::Identifier ipAddress { "ipAddress" };
    inline const juce::Identifier accepted { "accepted" };
    inline const juce::Identifier connected { "connected" };
}
