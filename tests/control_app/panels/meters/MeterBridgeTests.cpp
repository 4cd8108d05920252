/*
 * Drives a MeterBridge with the fixture's meter tree and an offline client that hands over level
 * frames on demand, so no server or timer is needed. Binding looks up the chosen meter set
 * together with the uid of its server node and the key of its device, and a frame reaches the
 * meters only if both match. A frame sets a meter's target level, and stepFrames then moves the
 * displayed level towards it, so tests deliver first and step afterwards. Further tests cover the
 * renderer status, the layout and the colours of both schemes.
 */
#include "control_app/panels/meters/FindMeterSet.h"
#include "control_app/panels/meters/MeterBridge.h"
#include "control_app/widgets/meters/MeterComponent.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/MeterColourIds.h"
#include "tests/support/control_app/MeterTestSupport.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TextContrast.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace shared::ui;

namespace
{
    struct MeterBridgeTest : ::testing::Test
    {
        // Declared before the scoped default that refers to it, so the default is withdrawn before
        // this object is destroyed.
        TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        FixtureDevice fixture = loadFixtureDevice();
        // A ValueTree is a handle to shared data: removing children or parents through one handle
        // also changes what the others see.
        juce::ValueTree meters = fixture.device.getChildWithName ("Meters");
        juce::int64 uid = (juce::int64) fixture.node["uid"];
        int key = (int) fixture.device["key"];
        OfflineMeterClient meterClient;

        // triggerClick only posts the click; pumping runs its handlers before the caller checks
        // their effect.
        void click (juce::Button& button)
        {
            button.triggerClick();
            pumpPostedMessages();
        }

        // Advances the animation by hand, so the displayed levels depend on the number of frames
        // and not on elapsed time.
        static void stepAll (MeterGroupComponent& group, int frames)
        {
            for (int i = 0; i < group.getNumMeters(); ++i)
                stepFrames (group.getMeter (i), frames);
        }

        // The counts grow over a meter's life, so a caller compares two sums instead of reading
        // one alone.
        static int repaintsAskedFor (MeterGroupComponent& group)
        {
            int total = 0;

            for (int i = 0; i < group.getNumMeters(); ++i)
                total += group.getMeter (i).getRepaintRequests();

            return total;
        }
    };
}

TEST_F (MeterBridgeTest, TheMainWindowsBridgeHasItsTopEdgeAcrossItsWholeWidthInBothSchemes)
{
    TeskLightLookAndFeel light;

    for (juce::LookAndFeel* scheme : { (juce::LookAndFeel*) &lookAndFeel, (juce::LookAndFeel*) &light })
    {
        // Lives as long as the bridge of this pass and is declared first, so the bridge is built,
        // painted and destroyed under one scheme.
        ScopedDefaultLookAndFeel using_ { *scheme };
        MeterBridge bridge (meterClient.client, false);
        bridge.setMeters (meters);
        bridge.setBounds (0, 0, 612, 220);
        // At scale 1 a pixel of the picture is a pixel of the bridge, so the checks below can use
        // component coordinates.
        const auto picture = bridge.createComponentSnapshot (bridge.getLocalBounds(), true, 1.0f);
        const auto edge = scheme->findColour (outlineColourId);

        // The button column starts 100 px from the right, here at x 512, so 520 and 560 test the
        // edge above it; 611 is the last column of a width of 612.
        for (int x : { 10, 300, 520, 560, 611 })
            EXPECT_EQ (picture.getPixelAt (x, 0), edge) << "x " << x;
    }
}

TEST_F (MeterBridgeTest, FindsAMeterSetWithItsServerNodeAndDeviceKey)
{
    shared::MeterGroupInfo set;
    juce::int64 nodeUid = 0;
    // Starts at a value other than the fixture's key would be expected to have, so the check below
    // shows that the search wrote it.
    int deviceKey = -5;

    ASSERT_TRUE (findMeterSet (meters, set, nodeUid, deviceKey, 1));
    EXPECT_EQ (set.name, "Post PPM");
    EXPECT_EQ (set.key, 1);
    EXPECT_EQ (set.meterNames.size(), 16u);
    EXPECT_EQ (nodeUid, uid);
    EXPECT_EQ (deviceKey, key);

    struct Case { const char* what; std::function<juce::ValueTree (FixtureDevice&)> meters; int setIndex; };
    // Each case receives a device of its own, because some of them remove properties or add nodes.
    // The copy in "outside a server node" has no parent, so a search upwards from it finds neither
    // device nor server.
    const Case failing[] {
        { "no such set", [] (FixtureDevice& f) { return f.device.getChildWithName ("Meters"); }, 4 },
        { "a negative set", [] (FixtureDevice& f) { return f.device.getChildWithName ("Meters"); }, -1 },
        { "outside a server node", [] (FixtureDevice& f) { return f.device.getChildWithName ("Meters").createCopy(); }, 0 },
        { "server node without uid", [] (FixtureDevice& f) { f.node.removeProperty ("uid", nullptr); return f.device.getChildWithName ("Meters"); }, 0 },
        { "device without key", [] (FixtureDevice& f) { f.device.removeProperty ("key", nullptr); return f.device.getChildWithName ("Meters"); }, 0 },
        { "outside a device", [] (FixtureDevice& f)
          {
              // Hung directly below the server node, the copy has a uid above it but no device, so
              // the key is what is missing.
              auto loose = f.device.getChildWithName ("Meters").createCopy();
              f.node.appendChild (loose, nullptr);
              return loose;
          }, 0 },
        { "invalid node", [] (FixtureDevice&) { return juce::ValueTree(); }, 0 },
    };

    for (const auto& c : failing)
    {
        auto f = loadFixtureDevice();
        EXPECT_FALSE (findMeterSet (c.meters (f), set, nodeUid, deviceKey, c.setIndex)) << c.what;
    }
}

TEST_F (MeterBridgeTest, StartsOnPreAndSwitchesToPostAndBackWithTheLevelsOfTheShownSetOnly)
{
    MeterBridge bridge (meterClient.client, false);
    bridge.setBounds (0, 0, 1000, 300);
    bridge.setMeters (meters);

    ASSERT_NE (bridge.getGroup(), nullptr);
    EXPECT_EQ (bridge.getGroup()->getText(), "Pre PPM");
    EXPECT_EQ (bridge.getNumMeters(), 16);
    EXPECT_TRUE (bridge.getPreButton().getToggleState());
    EXPECT_FALSE (bridge.getPostButton().getToggleState());

    // Sets are delivered in the order of their index, pre and then post, with different levels, so
    // the reading reveals which of them the meter took.
    meterClient.deliver (uid, key, { levels ({ 65535 }), levels ({ 1000 }) });
    EXPECT_DOUBLE_EQ (bridge.getGroup()->getMeter (0).getTargetDb(), 0.0);

    click (bridge.getPostButton());
    EXPECT_EQ (bridge.getSelectedSet(), MeterBridge::post);
    ASSERT_NE (bridge.getGroup(), nullptr);
    EXPECT_EQ (bridge.getGroup()->getText(), "Post PPM");
    EXPECT_TRUE (bridge.getPostButton().getToggleState());
    EXPECT_FALSE (bridge.getPreButton().getToggleState());

    meterClient.deliver (uid, key, { levels ({ 65535 }), levels ({ 1000 }) });
    // 20 * log10 (1000 / 65535) is about -36.33 dB, within the tolerance of 0.05.
    EXPECT_NEAR (bridge.getGroup()->getMeter (0).getTargetDb(), -36.3, 0.05);

    // Another device's or server's data never arrives.
    meterClient.deliver (uid, key + 1, { levels ({ 0 }), levels ({ 0 }) });
    meterClient.deliver (uid + 1, key, { levels ({ 0 }), levels ({ 0 }) });
    // A zero that got through would have pulled the target far below this value.
    EXPECT_NEAR (bridge.getGroup()->getMeter (0).getTargetDb(), -36.3, 0.05);

    click (bridge.getPreButton());
    EXPECT_EQ (bridge.getGroup()->getText(), "Pre PPM");
    EXPECT_TRUE (bridge.getPreButton().getToggleState());
}

TEST_F (MeterBridgeTest, ADeviceWithOneSetShowsNothingOnPostUntilPreIsClickedAgain)
{
    // Takes away the second set until the first one, pre, is left alone.
    while (meters.getNumChildren() > 1)
        meters.removeChild (1, nullptr);

    MeterBridge bridge (meterClient.client, true);
    bridge.setBounds (0, 0, 1000, 400);
    bridge.setMeters (meters);
    ASSERT_EQ (bridge.getNumMeters(), 16);

    // Capturing starts right before the click, so the comparison covers just what the failed
    // switch writes.
    testing::internal::CaptureStderr();
    click (bridge.getPostButton());
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "failed meter group creation: \n");
    // Without a set there is no group at all, and getNumMeters has to answer 0 from that state.
    EXPECT_EQ (bridge.getGroup(), nullptr);
    EXPECT_EQ (bridge.getNumMeters(), 0);
    meterClient.deliver (uid, key, { levels ({ 1 }) }); // nothing listens: nothing breaks

    click (bridge.getPreButton());
    EXPECT_EQ (bridge.getNumMeters(), 16);
}

TEST_F (MeterBridgeTest, ABridgeThatLosesItsDeviceClearsQuietly)
{
    MeterBridge bridge (meterClient.client, true);
    bridge.setMeters (meters);
    ASSERT_EQ (bridge.getNumMeters(), 16);

    // The capture spans both ways of losing the device: neither may write the message that a
    // missing set causes.
    testing::internal::CaptureStderr();
    bridge.clear();
    EXPECT_EQ (bridge.getNumMeters(), 0);

    // The device's tree taken off the server's while the bridge still holds its meters.
    bridge.setMeters (meters);
    // The meters handle keeps its subtree alive, but there is no longer a server node above the
    // device.
    fixture.device.getParent().removeChild (fixture.device, nullptr);
    // Binding the same handle again now finds no uid, so the bridge must drop the group it built
    // before.
    bridge.setMeters (meters);
    EXPECT_EQ (bridge.getNumMeters(), 0);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
}

TEST_F (MeterBridgeTest, FewerLevelsThanMetersLeaveTheOtherMetersFalling)
{
    MeterBridge bridge (meterClient.client, false);
    bridge.setBounds (0, 0, 1000, 300);
    bridge.setMeters (meters);
    // Stays valid through the test because neither the set nor the device changes after this.
    auto& group = *bridge.getGroup();

    // The first frame gives meters 0 to 2 full scale, and one step shows it at once: a rising
    // level is not slowed.
    meterClient.deliver (uid, key, { levels ({ 65535, 65535, 65535 }) });
    stepAll (group, 1);
    // Meters 0 and 1 get lower targets, about -6.02 dB from 20 * log10 (32767 / 65535) and far
    // lower for zero, yet one step lets both fall by just 1 dB, from 0 to -1.
    meterClient.deliver (uid, key, { levels ({ 32767, 0 }) });
    stepAll (group, 1);

    EXPECT_NEAR (group.getMeter (0).getTargetDb(), -6.02, 0.01);
    EXPECT_DOUBLE_EQ (group.getMeter (0).getDisplayedDb(), -1.0);
    EXPECT_DOUBLE_EQ (group.getMeter (1).getDisplayedDb(), -1.0);
    EXPECT_DOUBLE_EQ (group.getMeter (2).getTargetDb(), 0.0);
    // The second frame had no third level, so meter 2 keeps its target of 0 dB and does not fall.
    // Meter 3 has not had a level in either frame and still shows -128.
    EXPECT_DOUBLE_EQ (group.getMeter (2).getDisplayedDb(), 0.0);
    EXPECT_DOUBLE_EQ (group.getMeter (3).getDisplayedDb(), -128.0);

    // More levels than meters: the surplus is ignored.
    std::initializer_list<int> many { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 };
    meterClient.deliver (uid, key, { levels (many) });
    // Meter 15 takes the sixteenth value, 16; the values 17 and 18 have no meter.
    EXPECT_DOUBLE_EQ (group.getMeter (15).getTargetDb(), BaseMeterComponent::meterValueToDb (16));
}

TEST_F (MeterBridgeTest, KeepsTheHighlightedMeterAcrossRebuilds)
{
    MeterBridge bridge (meterClient.client, false);
    bridge.setBounds (0, 0, 1000, 300);
    bridge.setMeters (meters);

    // The colour that the dark scheme gives an unhighlighted meter, checked first so that later
    // comparisons have a known start.
    const juce::Colour plain (0xfff2f2f2);
    EXPECT_EQ (bridge.getGroup()->getMeter (0).findColour (meterLowerZoneColourId), plain);

    const auto colour = juce::Colours::orange;
    bridge.highlightMeter (3, colour);

    // Fetches the group on each call, since a switch of set or device may have replaced the one
    // seen before. Checking the other meters too shows that the highlight neither moves nor
    // spreads.
    const auto expectHighlight = [&] (const char* when)
    {
        auto& group = *bridge.getGroup();

        for (int i = 0; i < group.getNumMeters(); ++i)
            EXPECT_EQ (group.getMeter (i).findColour (meterLowerZoneColourId), i == 3 ? colour : plain) << when << " meter " << i;
    };

    expectHighlight ("at once");
    click (bridge.getPostButton());
    expectHighlight ("after the set switch");
    // The temporary fixture lives until the end of this statement, so the nodes above the meters
    // still exist while setMeters looks for the uid and the key.
    bridge.setMeters (loadFixtureDevice().device.getChildWithName ("Meters"));
    expectHighlight ("after a new device");
}

TEST_F (MeterBridgeTest, NothingIsRepaintedWhileTheLevelsStandStill)
{
    MeterBridge bridge (meterClient.client, true);
    bridge.setBounds (0, 0, 1200, 500);
    bridge.setMeters (meters);
    auto& group = *bridge.getGroup();

    meterClient.deliver (uid, key, { levels ({ 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000, 13000, 14000, 15000, 16000 }) });
    stepAll (group, 1);
    // Taken after the first step, when the displayed levels have reached their targets; from here
    // on equal frames must add nothing.
    const auto settled = repaintsAskedFor (group);

    for (int frame = 0; frame < 100; ++frame)
    {
        meterClient.deliver (uid, key, { levels ({ 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000, 13000, 14000, 15000, 16000 }) });
        stepAll (group, 1);
    }

    EXPECT_EQ (repaintsAskedFor (group), settled);

    // A level that moves repaints that meter alone.
    meterClient.deliver (uid, key, { levels ({ 65535 }) });
    stepAll (group, 1);
    // The frame holds one level, so meters 1 to 15 keep their targets and have no reason to
    // repaint.
    EXPECT_EQ (repaintsAskedFor (group), settled + 1);
    EXPECT_EQ (group.getMeter (0).getRepaintRequests(), 1 + 1);   // the first level, this one: no highlight was set
}

TEST_F (MeterBridgeTest, RemovesItsGroupsFromTheMeterClientWhenItGoes)
{
    // On the heap so that it can be destroyed while the client goes on delivering.
    auto bridge = std::make_unique<MeterBridge> (meterClient.client, false);
    bridge->setMeters (meters);
    bridge.reset();

    // A delivery to a destroyed group would crash here (and under the sanitizers).
    meterClient.deliver (uid, key, { levels ({ 1 }), levels ({ 1 }) });
}

TEST_F (MeterBridgeTest, ShowsTheRendererStatusOnlyForARendererWithAMonitoringFormat)
{
    MeterBridge bridge (meterClient.client, false);
    bridge.setBounds (0, 0, 1000, 300);
    const auto renderers = fixture.device.getChildWithName ("State").getChildWithName ("Renderers");
    ASSERT_TRUE (renderers.isValid());

    // The fixture's renderers carry no monitoring format, so no status component is made.
    bridge.setRenderers (renderers, fixture.service);
    EXPECT_EQ (bridge.getRendererStatus(), nullptr);
    EXPECT_FALSE (bridge.getRendererCaption().isVisible());

    auto format = juce::ValueTree ("param").setProperty ("name", "MonFrmt", nullptr).setProperty ("value", "7.1.4", nullptr);
    auto renderer = juce::ValueTree ("Renderer");
    renderer.appendChild (format, nullptr);
    // A copy, so that the fixture's own node stays without a format for the last binding below.
    auto withFormat = renderers.createCopy();
    withFormat.appendChild (renderer, nullptr);

    bridge.setRenderers (withFormat, fixture.service);
    ASSERT_NE (bridge.getRendererStatus(), nullptr);
    EXPECT_TRUE (bridge.getRendererStatus()->isVisible());
    EXPECT_EQ (bridge.getRendererStatus()->getText(), "7.1.4");
    EXPECT_FALSE (bridge.getRendererStatus()->isEditable());
    EXPECT_TRUE (bridge.getRendererCaption().isVisible());
    EXPECT_EQ (bridge.getRendererCaption().getText(), "RENDERER\nSTATUS:");
    // The caption ends at 226 + 27 = 253, where the status begins; both share the x and the width
    // of the button column.
    EXPECT_EQ (bridge.getRendererStatus()->getBounds(), juce::Rectangle<int> (900, 253, 87, 27));
    EXPECT_EQ (bridge.getRendererCaption().getBounds(), juce::Rectangle<int> (900, 226, 87, 27));

    // Binding a node without a format must also take back what the previous binding showed.
    bridge.setRenderers (renderers, fixture.service);
    EXPECT_FALSE (bridge.getRendererCaption().isVisible());
}

TEST_F (MeterBridgeTest, FollowsARendererWhoseMonitoringFormatComesAndGoesAfterBinding)
{
    MeterBridge bridge (meterClient.client, false);
    bridge.setBounds (0, 0, 1000, 300);
    // The test keeps this handle to the node it binds, so later edits reach the tree that the
    // bridge follows.
    auto renderers = fixture.device.getChildWithName ("State").getChildWithName ("Renderers").createCopy();
    bridge.setRenderers (renderers, fixture.service);
    ASSERT_EQ (bridge.getRendererStatus(), nullptr);

    // The user links a renderer after the window bound the device: its format arrives below the node.
    auto renderer = juce::ValueTree ("Renderer");
    // The format is added before the renderer joins the tree, so the bridge sees the renderer
    // arrive with its format inside.
    renderer.appendChild (juce::ValueTree ("param").setProperty ("name", "MonFrmt", nullptr).setProperty ("value", "5.1", nullptr), nullptr);
    renderers.appendChild (renderer, nullptr);
    // The change may take effect through the message loop, so the test waits for the status
    // instead of reading it straight away.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return bridge.getRendererStatus() != nullptr; }));
    EXPECT_TRUE (bridge.getRendererCaption().isVisible());
    EXPECT_EQ (bridge.getRendererStatus()->getText(), "5.1");

    // The renderer vanishes and takes its format along.
    renderers.removeChild (renderer, nullptr);
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return bridge.getRendererStatus() == nullptr; }));
    EXPECT_FALSE (bridge.getRendererCaption().isVisible());
}

TEST_F (MeterBridgeTest, LayoutOfTheButtonColumnAndTheGroups)
{
    // The expected bounds for one size and kind of bridge. The extended case leaves openButton
    // empty, because its button is hidden and its bounds are not compared.
    struct Case
    {
        bool extended; int w, h;
        juce::Rectangle<int> openButton, pre, post, group;
    };

    // Both buttons start 100 px from the right edge, and POST lies 41 px below PRE, 28 of height
    // plus a gap of 13. The group gets the width less 128 and the height less 12: 600 x 300 gives
    // 472 x 288. The open button ends at y 43, so the gap above PRE is 54 px at height 300, 29 at
    // 250 and 5 at 200.
    const Case cases[] {
        // Lower than 275 px the gap above PRE shrinks, down to 5 px at 200 px.
        { false, 600, 200, { 559, 18, 28, 25 }, { 500, 48, 87, 28 }, { 500, 89, 87, 28 }, { 14, 6, 472, 188 } },
        { false, 600, 300, { 559, 18, 28, 25 }, { 500, 97, 87, 28 }, { 500, 138, 87, 28 }, { 14, 6, 472, 288 } },
        { false, 600, 250, { 559, 18, 28, 25 }, { 500, 72, 87, 28 }, { 500, 113, 87, 28 }, { 14, 6, 472, 238 } },
        { true, 800, 400, {}, { 700, 165, 87, 28 }, { 700, 206, 87, 28 }, { 14, 6, 672, 388 } },
    };

    for (const auto& c : cases)
    {
        MeterBridge bridge (meterClient.client, c.extended);
        bridge.setBounds (0, 0, c.w, c.h);
        bridge.setMeters (meters);
        const auto where = juce::String (c.w) + "x" + juce::String (c.h) + (c.extended ? " extended" : "");

        EXPECT_EQ (bridge.getOpenWindowButton().isVisible(), ! c.extended) << where;

        if (! c.extended)
        {
            EXPECT_EQ (bridge.getOpenWindowButton().getBounds(), c.openButton) << where;
        }

        EXPECT_EQ (bridge.getPreButton().getBounds(), c.pre) << where;
        EXPECT_EQ (bridge.getPostButton().getBounds(), c.post) << where;
        ASSERT_NE (bridge.getGroup(), nullptr);
        // The component reaches beyond its visible area by inset on each side, so that margin is
        // taken off before comparing.
        EXPECT_EQ (bridge.getGroup()->getBounds().reduced (MeterGroupComponent::inset), c.group) << where;
    }
}

TEST_F (MeterBridgeTest, MeterWidthsFollowTheirFlexAndTheMeteringWindowShowsNoOutline)
{
    MeterBridge compact (meterClient.client, false);
    // Wide enough for the meters to reach their maximum: sixteen of 50 px need 800, well below the
    // space left beside the buttons.
    compact.setBounds (0, 0, 2000, 300);
    compact.setMeters (meters);
    auto& main = *compact.getGroup();
    EXPECT_EQ (main.getStyle(), MeterGroupComponent::Style::compact);
    EXPECT_EQ (main.getMeter (0).getWidth(), 50);   // at most flex x 50
    EXPECT_EQ (main.getMeter (0).getX(), MeterGroupComponent::inset);   // justified to the start
    EXPECT_NE (main.findColour (outlineColourId), juce::Colours::transparentBlack);

    MeterBridge extended (meterClient.client, true);
    extended.setBounds (0, 0, 2000, 400);
    extended.setMeters (meters);
    auto& window = *extended.getGroup();
    EXPECT_EQ (window.getStyle(), MeterGroupComponent::Style::extended);
    // A flex of 2 doubles the limit of 50 px, whereas the next meter keeps to a single 50.
    EXPECT_EQ (window.getMeter (0).getWidth(), 100);   // the first meter, with the marks, grows twice
    EXPECT_EQ (window.getMeter (1).getWidth(), 50);
    // If the rest are as wide as meter 1, the row takes 100 + 15 * 50 = 850 of about 1872 px.
    // Centring then leaves some 511 px on the left, while a row justified to the start would begin
    // near the edge.
    EXPECT_GT (window.getMeter (0).getX(), 500);       // centred
    EXPECT_EQ (window.findColour (outlineColourId), juce::Colours::transparentBlack);
    // A look-and-feel change makes components set their colours anew, and the hidden outline has
    // to survive that.
    window.sendLookAndFeelChange();
    EXPECT_EQ (window.findColour (outlineColourId), juce::Colours::transparentBlack);
}

TEST_F (MeterBridgeTest, TheOpenWindowButtonCallsItsOwner)
{
    MeterBridge bridge (meterClient.client, false);
    int opened = 0;
    // The bridge opens no window itself; it reports the click and leaves the rest to whoever set
    // this callback.
    bridge.onOpenMeteringWindow = [&] { ++opened; };
    click (bridge.getOpenWindowButton());
    EXPECT_EQ (opened, 1);
    // JUCE offers these titles to screen readers, so they are checked apart from any visible text.
    EXPECT_EQ (bridge.getOpenWindowButton().getTitle(), "Open Metering Window");
    EXPECT_EQ (bridge.getTitle(), "Metering");
}

TEST_F (MeterBridgeTest, TheChosenSetIsTheStrongButtonAndTheBridgeTakesEachSchemesColoursAlsoWhenSwitched)
{
    TeskLightLookAndFeel light;

    // Built in the dark scheme, then switched to the light one as the scheme button does.
    for (auto extended : { false, true })
    {
        MeterBridge bridge (meterClient.client, extended);
        bridge.setBounds (0, 0, 1200, 300);
        bridge.setMeters (meters);

        // The same bridge goes through both schemes, so a colour cached when it was built would
        // show up in the light pass.
        for (auto* scheme : { static_cast<juce::LookAndFeel*> (&lookAndFeel), static_cast<juce::LookAndFeel*> (&light) })
        {
            juce::LookAndFeel::setDefaultLookAndFeel (scheme);
            // The bridge is not on the desktop, so changing the default does not notify it; this
            // call makes it and its children take up the new colours.
            bridge.sendLookAndFeelChange();
            const auto what = juce::String (extended ? "metering window" : "main window") + (scheme == &light ? ", light" : ", dark");
            // Sampled just inside the corner, off the outline in the top row and left of the
            // meters.
            const auto background = paint (bridge).getPixelAt (2, 2);

            // The light scheme's bridge is light, the dark one's dark.
            EXPECT_EQ (background.getPerceivedBrightness() > 0.5f, scheme == &light) << what;

            // Choosing each button in turn shows that the strong look moves with the choice and
            // does not belong to one button.
            for (auto* chosen : { &bridge.getPreButton(), &bridge.getPostButton() })
            {
                click (*chosen);
                auto* other = chosen == &bridge.getPreButton() ? &bridge.getPostButton() : &bridge.getPreButton();
                // With a button 28 px high this is the pixel (14, 14), left of the centred text in
                // a width of 87.
                const auto fillOf = [&] (juce::Button& b) { return paint (b).getPixelAt (b.getHeight() / 2, b.getHeight() / 2); }; // beside the text

                // Compares contrast with the background and not brightness, so one rule serves
                // both schemes; the margin of 2.0 asks for a plain difference.
                EXPECT_GT (contrastRatio (fillOf (*chosen), background), contrastRatio (fillOf (*other), background) + 2.0)
                    << what << ": " << chosen->getButtonText() << " chosen";

                // A button on which no text can be measured counts as contrast 0 and fails. The
                // weaker button has to stay legible as well.
                for (auto* button : { chosen, other })
                    EXPECT_GE (measureTextContrast (*button).value_or (0.0), tavra::test::legibleContrast) << what << " " << button->getButtonText();
            }

            // The names under the compact meters read on it.
            if (! extended)
            {
                // The cast is to a reference, so a meter of another type throws and fails the test
                // instead of being skipped.
                EXPECT_GE (measureTextContrast (dynamic_cast<MeterComponent&> (bridge.getGroup()->getMeter (0)).getLabel()).value_or (0.0),
                           tavra::test::legibleContrast) << what;
            }
        }

        // Puts the fixture's scheme back before the next bridge is built and before the local
        // light scheme is destroyed at the end of the test.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }
}
