#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace shared
{
    /** One device as a device manager publishes it: its "Device" node (name, uid, pid, version,
        minVersion, key, and below it State, VMs, Meters, Presets and CMDs). Owned by the manager.
    */
    class Device
    {
    public:
        Device() = default;
        explicit Device (const juce::ValueTree& deviceTree) : tree (deviceTree) {}
        virtual ~Device() = default;

        juce::ValueTree tree { "Device" };

        JUCE_DECLARE_NON_COPYABLE (Device)
    };
}
