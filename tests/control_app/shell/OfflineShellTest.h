#pragma once

#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/models/ProfileTestSupport.h"

#include "shared/model/devices/MeterClient.h"
#include "shared/model/devices/NetworkDeviceClient.h"
#include "shared/network/controller/NetworkController.h"

#include <gtest/gtest.h>

namespace tavra::test
{
    /** What the control program's window manager is built on, for tests that never go on the network: a
        state file of their own (a configuration folder), the captured device tree, a controller that never
        starts with its meter and device clients, and a command manager. Fixtures derive from it and build
        their window manager over these members.
    */
    struct OfflineShellTest : ::testing::Test
    {
        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        FixtureDevice fixture = loadFixtureDevice();

        // Never started: nothing here goes over the network.
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "test" } };
        shared::MeterClient meterClient { controller };
        shared::NetworkDeviceClient deviceClient { controller };
        juce::ApplicationCommandManager commands;
    };
}
