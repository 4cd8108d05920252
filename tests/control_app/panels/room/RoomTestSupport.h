/*
 * Builds a room panel on a freshly loaded fixture device and records what the panel reports, so a
 * test can act on it and read the result back. The free functions address an output by index and
 * go through its parameter tree; the struct joins the panel, an offline meter client and the lists
 * its callbacks fill. Tests that deliver meter values create the waves first, because that step
 * also sets the uid and key used for delivery.
 */
#pragma once

#include "control_app/panels/room/RoomPanel.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/network/controller/NetworkController.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/ButtonClicks.h"
#include "tests/support/control_app/FixtureQueries.h"
#include "tests/support/control_app/MeterTestSupport.h"

#include <vector>

// What the room tests share: the fixture's outputs in a room panel and their mute and solo parameters.
namespace tavra::test::room
{
    namespace ids = shared::treeIds;

    using tavra::test::clickWith;
    using tavra::test::levels;
    using tavra::test::OfflineMeterClient;
    using tavra::test::outputOf;
    using tavra::test::outputsOf;

    inline juce::ValueTree parameterOf (const FixtureDevice& device, int index, const juce::String& name)
    {
        // The full qualification is needed: ordinary lookup would stop at the function of the same
        // name in this namespace.
        return tavra::test::parameterOf (outputOf (device, index), name);
    }

    inline bool valueOf (const FixtureDevice& device, int index, const juce::String& name)
    {
        return (bool) tavra::test::valueOf (outputOf (device, index), name);
    }

    inline void setValue (const FixtureDevice& device, int index, const juce::String& name, bool on)
    {
        tavra::test::setValue (outputOf (device, index), name, on);
    }

    /** The fixture's outputs in a room panel as the main window builds it, at a size it can have there. */
    struct BoundRoomPanel
    {
        BoundRoomPanel (int width = 600, int height = 700)
        {
            // Both callbacks capture this, so a copied struct would still write into the
            // original's lists. They are set before the outputs, so calls made during binding are
            // recorded too.
            panel.announce = [this] (const juce::String& text) { announcements.add (text); };
            panel.onOutputSelected = [this] (int index, int group) { selections.push_back ({ index, group }); };
            panel.setSize (width, height);
            panel.setOutputs (outputsOf (device), device.service);
        }

        RoomOutputButton& button (int position)   { return *panel.getOutputButton (position); }

        /** The device's post meters (set 1), with its node's uid and its key. */
        void createWaves()
        {
            meterSet = shared::readMeterGroup (device.device.getChildWithName ("Meters").getChildWithProperty ("key", 1));
            nodeUid = (juce::int64) device.node["uid"];
            deviceKey = (int) device.device["key"];
            panel.createOutputWaves (meterSet, nodeUid, deviceKey, meterClient.client);
        }

        void deliverPost (const std::vector<int>& values)
        {
            // Position in the list is the set: sixteen zeros fill set 0, so the given values land
            // in set 1, the one the waves were created from.
            meterClient.deliver (nodeUid, deviceKey, { levels (std::vector<int> (16, 0)), levels (values) });
        }

        FixtureDevice device = loadFixtureDevice();
        juce::ValueTree windowState { "MainWindow" };
        OfflineMeterClient meterClient;
        shared::MeterGroupInfo meterSet;
        juce::int64 nodeUid = 0;
        int deviceKey = 0;
        juce::StringArray announcements;
        std::vector<std::pair<int, int>> selections;
        // Declared last so that it is destroyed first, while the lists and the meter client it was
        // given still exist.
        RoomPanel panel { windowState, true, -1, -1 };
    };
}
