#pragma once

#include "shared/model/values/ValueModelService.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tavra::test
{
    /** The simulated TAVRA as the device server publishes it, loaded afresh on every call, so a test may
        change or cut it as it likes. */
    struct FixtureDevice
    {
        juce::ValueTree node;      // the "Node" tree: Node > Devices > Device
        juce::ValueTree device;    // its one "Device"
        juce::ValueTree state;     // the device's "State"
        std::shared_ptr<shared::ValueModelService> service;   // built from the device's "VMs" as a client builds it
    };

    /** Reads tests/support/control_app/fixtures/tavra-device-tree.xml (captured from the device server by
        scripts/update-fixture-device-tree.sh). Throws std::runtime_error, after logging why, when the file
        is missing, unreadable or holds no device.
    */
    FixtureDevice loadFixtureDevice();
}
