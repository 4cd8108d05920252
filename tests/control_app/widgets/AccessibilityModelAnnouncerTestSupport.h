#pragma once

#include "control_app/widgets/AccessibilityModelAnnouncer.h"
#include "shared/model/tree/TreeIds.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/control_app/FixtureQueries.h"

#include <gtest/gtest.h>

namespace tavra::test
{
    /** The announcer with its sink read into a list; a fresh fixture device per test. */
    struct AnnouncerTest : ::testing::Test
    {
        AnnouncerTest()             { announcer.sink = [this] (const juce::String& text) { heard.add (text); }; }
        ~AnnouncerTest() override   { announcer.sink = nullptr; }

        /** Binds the device and forgets what the binding said. */
        void bind (const FixtureDevice& device)
        {
            announcer.bindDevice (device.device, device.service);
            heard.clear();
        }

        juce::ValueTree input (int index) const
        {
            return fixture.state.getChildWithName (shared::treeIds::Inputs).getChildWithProperty (shared::treeIds::index, index);
        }

        juce::ValueTree masterOutput() const     { return outputOf (fixture, 0); }

        AccessibilityModelAnnouncer& announcer = AccessibilityModelAnnouncer::getInstance();
        FixtureDevice fixture = loadFixtureDevice();
        juce::StringArray heard;
    };
}
