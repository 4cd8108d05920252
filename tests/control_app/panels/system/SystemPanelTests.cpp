/*
 * Checks which tabs a SystemPanel shows, and in what order, for the device tree it is given, and
 * how they follow when that tree is bound again, cleared or loses its device. Each test first
 * makes a TemporaryStateFile, so that the remotes tab reads a configuration folder of the test's
 * own, and then builds its panel. Fixture trees are shared handles, not copies, so the panel sees
 * an edit made after setDevice.
 */
#include "tests/control_app/panels/system/SystemTestSupport.h"

#include "tests/support/control_app/MeterTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::system;

namespace
{
    juce::StringArray tabNames (const SystemPanel& panel)
    {
        juce::StringArray names;

        for (int i = 0; i < panel.getNumTabs(); ++i)
            names.add (panel.getTabbedButtonBar().getTabButton (i)->getButtonText());

        return names;
    }
}

TEST (SystemPanel, BuildsTheTabsThatTheDevicesTreeSupports)
{
    TemporaryStateFile stateFile;

    struct Case
    {
        const char* what;
        std::function<juce::ValueTree (FixtureDevice&)> state;
        juce::StringArray tabs;
    };

    const std::vector<Case> cases {
        { "the whole device", [] (FixtureDevice& d) { return d.state; }, { "GENERAL", "RENDERER", "AES ROUTING", "REMOTES" } },
        { "no renderers", [] (FixtureDevice& d)
          {
              d.state.removeChild (d.state.getChildWithName ("Renderers"), nullptr);
              return d.state;
          },
          { "GENERAL", "AES ROUTING", "REMOTES" } },
        { "no AES router", [] (FixtureDevice& d)
          {
              // A ValueTree is a handle on a shared node, so removing a child from the returned
              // value edits the fixture itself.
              routersOf (d).removeChild (aesRouterOf (d), nullptr);
              d.state.removeChild (d.state.getChildWithName ("Renderers"), nullptr);
              return d.state;
          },
          { "GENERAL", "REMOTES" } },
        { "no device", [] (FixtureDevice&) { return juce::ValueTree(); }, { "GENERAL", "REMOTES" } }
    };

    for (const auto& c : cases)
    {
        // The cases cut parts out of their fixture, so each one loads a fresh device.
        auto device = loadFixtureDevice();
        SystemPanel panel (roomView());
        panel.setSize (1200, 800);
        panel.setDevice (c.state (device), device.service);

        EXPECT_EQ (tabNames (panel), c.tabs) << c.what;
        EXPECT_EQ (panel.getAesRoutingTab() != nullptr, c.tabs.contains ("AES ROUTING")) << c.what;
        EXPECT_EQ (panel.getRendererTab() != nullptr, c.tabs.contains ("RENDERER")) << c.what;
        // GENERAL stays first and REMOTES last, even when the tree is invalid.
        EXPECT_EQ (panel.getTabContentComponent (0), panel.getGeneralTab()) << c.what;
        EXPECT_EQ (panel.getTabContentComponent (panel.getNumTabs() - 1), panel.getRemotesTab()) << c.what;
    }
}

TEST (SystemPanel, BindingAgainReplacesEveryTabAndClearRemovesThem)
{
    TemporaryStateFile stateFile;
    auto device = loadFixtureDevice();
    SystemPanel panel (roomView());
    panel.setDevice (device.state, device.service);

    // A SafePointer turns null when its component is deleted. Comparing plain addresses could
    // mislead, as the new tab may get the old one's memory.
    const juce::Component::SafePointer<juce::Component> firstGeneral (panel.getGeneralTab());
    panel.setDevice (device.state, device.service);
    EXPECT_EQ (firstGeneral.getComponent(), nullptr) << "the old tab is deleted";
    EXPECT_EQ (panel.getNumTabs(), 4);

    // Unlike setDevice with an invalid tree, which leaves GENERAL and REMOTES, clear takes those
    // away too.
    panel.clear();
    EXPECT_EQ (panel.getNumTabs(), 0);
    EXPECT_EQ (panel.getGeneralTab(), nullptr);
}

TEST (SystemPanel, TheTabBarIsAQuarterAndAHalfOfTheWidthUpTo330Pixels)
{
    TemporaryStateFile stateFile;
    SystemPanel panel;

    // The depth is the width divided by 4.5, with a cap: 900 gives 200, 1485 gives exactly 330,
    // and 2000 would give 444 but stays at 330.
    for (const auto& [width, depth] : std::vector<std::pair<int, int>> { { 900, 200 }, { 1485, 330 }, { 2000, 330 }, { 450, 100 } })
    {
        panel.setSize (width, 600);
        EXPECT_EQ (panel.getTabBarDepth(), depth) << "width " << width;
    }
}

TEST (SystemPanel, GivesTheMeterSetToTheAesTabsSpeakerLayout)
{
    TemporaryStateFile stateFile;
    auto device = loadFixtureDevice();
    OfflineMeterClient meterClient;   // outlives the panel, as the program's does
    SystemPanel panel (roomView());
    panel.setSize (1200, 800);
    panel.setDevice (device.state, device.service);

    const auto meters = device.device.getChildWithName ("Meters");
    const auto meterSet = shared::readMeterGroup (meters.getChildWithProperty ("key", 1));
    panel.setMeters (meters, meterSet, (juce::int64) device.node["uid"], (int) device.device["key"], meterClient.client);

    // The cast succeeds because roomView() has the tab build a RoomPanel; another kind of view, or
    // none, gives null and ends the test here.
    auto* room = dynamic_cast<RoomPanel*> (panel.getAesRoutingTab()->getOutputView().component.get());
    ASSERT_NE (room, nullptr);
    EXPECT_EQ (room->getNumWaveIndicators(), 16);
}

TEST (SystemPanel, ADeviceThatLeavesTheTreeLeavesOnlyAnUnboundGeneralTabAndTheRemotes)
{
    TemporaryStateFile stateFile;
    auto device = loadFixtureDevice();
    SystemPanel panel (roomView());
    panel.setSize (1200, 800);
    panel.setDevice (device.state, device.service);
    // There must be rows first, or finding none after the removal would prove nothing.
    ASSERT_FALSE (panel.getGeneralTab()->getClockRows().empty());

    // No setDevice or clear follows: the panel has to notice the removal from the tree by itself.
    device.node.getChildWithName ("Devices").removeChild (device.device, nullptr);

    EXPECT_EQ (tabNames (panel), juce::StringArray ({ "GENERAL", "REMOTES" }));
    EXPECT_TRUE (panel.getGeneralTab()->getClockRows().empty());
    EXPECT_FALSE (panel.getGeneralTab()->getDimSlider().getParameter().isValid());
}
