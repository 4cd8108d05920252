#include "streamdeck_plugin/plugin/Plugin.h"
#include "streamdeck_plugin/plugin/StreamDeckCommandLine.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/streamdeck/HostEventText.h"
#include "tests/support/streamdeck/ManualWidgetTimers.h"
#include "tests/support/streamdeck/RecordingHostConnection.h"

#include "shared/model/tree/TreeQuery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    const juce::String prefix ("com.maronel.tavra");

    ESDHostEvent hostEvent (const juce::String& name, const juce::String& action, const juce::String& context,
                            const juce::String& settings = "{}")
    {
        return tavra::test::makeHostEvent (name, context, settings, {}, action);
    }

    struct PluginFixture : ::testing::Test
    {
        tavra::test::FixtureDevice fixture = tavra::test::loadFixtureDevice();
        tavra::test::RecordingHostConnection host;
        tavra::test::ManualWidgetTimers timers;
        Plugin plugin { ActionEnvironment { timers.factory(), juce::File (TAVRA_STREAMDECK_PACKAGE_DIR) } };

        PluginFixture()  { plugin.setConnection (&host); }

        void deliver (const juce::String& name, const juce::String& suffix, const juce::String& context, const juce::String& settings = "{}")
        {
            plugin.deliverHostEvent (hostEvent (name, prefix + suffix, context, settings));
        }

        int getSettingsSentFor (const juce::String& context) const
        {
            int count = 0;

            for (const auto& message : host.sent ("getSettings"))
                count += message["context"].toString() == context ? 1 : 0;

            return count;
        }
    };
}

TEST_F (PluginFixture, EventsBeforeTheDeviceDeferTheirContextAndTheDeviceMakesEachActionOnceAskingForItsSettingsPerEntry)
{
    deliver ("willAppear", ".dim", "key1");
    deliver ("keyDown", ".dim", "key1");
    EXPECT_EQ (plugin.getDeferred().size(), 2u);
    EXPECT_EQ (plugin.getActionCount(), 0u);
    EXPECT_TRUE (host.sent ("setState").empty()) << "an event before the device reached a key";

    plugin.deviceAdded (fixture.device, fixture.service);

    EXPECT_EQ (plugin.getActionCount(), 1u);
    EXPECT_TRUE (plugin.getDeferred().empty());
    EXPECT_EQ (getSettingsSentFor ("key1"), 2);
    EXPECT_EQ (host.sent ("logMessage").front()["payload"]["message"].toString(), "Plugin.cpp: Device added: " + fixture.device["name"].toString());
}

TEST_F (PluginFixture, AnActionIsMadeOnItsFirstEventWhichItReceivesAndOnlyExactActionIdsMakeOne)
{
    plugin.deviceAdded (fixture.device, fixture.service);
    const auto dim = shared::tree::findChildParameter (fixture.state.getChildWithName ("Outputs").getChild (0), "Dim");
    ASSERT_TRUE (dim.isValid());

    deliver ("willAppear", ".dim", "key1");
    EXPECT_EQ (host.states(), std::vector<int> { (int) dim["value"] }) << "the first event did not reach the action made for it";

    for (const auto& id : { ".dimmer", ".DIM", "", ".unknown" })
    {
        deliver ("willAppear", id, juce::String ("other") + id);
        EXPECT_EQ (plugin.getActionCount(), 1u) << id;
    }

    EXPECT_TRUE (plugin.getDeferred().empty()) << "a context without an action was deferred while a device is present";
}

TEST_F (PluginFixture, ADeviceWithoutMasterInputMakesNoMonoOrPolarityKeyButTheOthers)
{
    fixture.state.getChildWithName ("RoomCorrection").removeChild (fixture.state.getChildWithName ("RoomCorrection").getChildWithName ("MasterInput"), nullptr);
    plugin.deviceAdded (fixture.device, fixture.service);

    EXPECT_EQ (plugin.GetOrCreateAction (prefix + ".mono", "k1"), nullptr);
    EXPECT_EQ (plugin.GetOrCreateAction (prefix + ".polarity", "k2"), nullptr);
    EXPECT_NE (plugin.GetOrCreateAction (prefix + ".dim", "k3"), nullptr);
    EXPECT_NE (plugin.GetOrCreateAction (prefix + ".bypass", "k4"), nullptr);
    EXPECT_TRUE (plugin.getDeferred().empty());
}

TEST_F (PluginFixture, TheDeviceGoingShowsEveryKeyUnavailableAndItsReturnRemakesThemWithTheirSettingsAskedAgain)
{
    plugin.deviceAdded (fixture.device, fixture.service);
    deliver ("willAppear", ".dim", "key1");
    deliver ("willAppear", ".mute", "key2", R"({"item":"1"})");
    ASSERT_EQ (plugin.getActionCount(), 2u);
    host.clear();

    plugin.deviceOrNodeRemoved();

    EXPECT_EQ (plugin.getActionCount(), 0u);
    EXPECT_EQ (plugin.getDeferred().size(), 2u);
    EXPECT_EQ (host.states(), (std::vector<int> { 0, 0 }));
    EXPECT_EQ (host.sent ("setImage").size(), 2u);

    for (const auto& image : host.sent ("setImage"))
        EXPECT_TRUE (image["payload"]["image"].toString().isNotEmpty());

    // Events while it is gone go nowhere.
    deliver ("keyDown", ".dim", "key1");
    EXPECT_EQ (plugin.getActionCount(), 0u);

    host.clear();
    plugin.deviceAdded (fixture.device, fixture.service);
    EXPECT_EQ (plugin.getActionCount(), 2u);
    EXPECT_EQ (getSettingsSentFor ("key1"), 2);
    EXPECT_EQ (getSettingsSentFor ("key2"), 1);
}

TEST_F (PluginFixture, HostEventsFromTheConnectionThreadReachTheActionsOnTheMessageThreadInOrder)
{
    plugin.deviceAdded (fixture.device, fixture.service);

    std::thread connection ([this]
    {
        plugin.handleHostEvent (hostEvent ("willAppear", prefix + ".dim", "key1"));
        plugin.handleHostEvent (hostEvent ("keyDown", prefix + ".dim", "key1"));
        plugin.handleHostEvent (hostEvent ("keyUp", prefix + ".dim", "key1"));
    });
    connection.join();

    // Shown first, then toggled once: the state as it was, then the other.
    const auto dim = shared::tree::findChildParameter (fixture.state.getChildWithName ("Outputs").getChild (0), "Dim");
    const auto before = (int) dim["value"];
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return host.count ("setState") >= 2 && host.states().back() == 1 - before; }));
    EXPECT_EQ (host.states().front(), before);
}

TEST_F (PluginFixture, EventsPostedBeforeThePluginEndedFindItGone)
{
    {
        Plugin shortLived;
        shortLived.handleHostEvent (hostEvent ("willAppear", prefix + ".dim", "key1"));
    }

    tavra::test::pumpMessagesFor (50);
    SUCCEED();
}

TEST (StreamDeckCommandLine, ReadsTheHostsFourArgumentsAndRefusesALineMissingAny)
{
    struct Case
    {
        const char* line;
        bool valid;
        int port;
        const char* info;
    };

    const Case cases[] {
        { R"(-port 28196 -pluginUUID ABC -registerEvent registerPlugin -info {"application": {"version": "6"}})", true, 28196, R"({"application": {"version": "6"}})" },
        { R"(-port 28196 -pluginUUID ABC -registerEvent registerPlugin -info "{"a":1}")", true, 28196, R"({"a":1})" },
        { "-registerEvent reg -port 1 -pluginUUID ABC -info {}", true, 1, "{}" },
        { "-info {} -registerEvent reg -pluginUUID ABC -port 1", false, 0, "" },                            // -info takes the rest
        { "-port 28196 -pluginUUID ABC -registerEvent registerPlugin -info", false, 0, "" },               // seven tokens
        { "-port abc -pluginUUID ABC -registerEvent registerPlugin -info {}", false, 0, "" },
        { "-port 70000 -pluginUUID ABC -registerEvent registerPlugin -info {}", false, 0, "" },
        { "-port 1 -pluginUUID ABC -registerEvent registerPlugin -language en", false, 0, "" },
        { "", false, 0, "" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = StreamDeckCommandLine::parse (c.line);
        ASSERT_EQ (parsed.has_value(), c.valid) << c.line;

        if (! parsed)
            continue;

        EXPECT_EQ (parsed->port, c.port) << c.line;
        EXPECT_EQ (parsed->pluginUUID, "ABC") << c.line;
        EXPECT_EQ (parsed->info, c.info) << c.line;
    }
}

TEST_F (PluginFixture, AHostFloodingDistinctKeysIsReadNoFasterThanHandledAndTheKeysKeptAreBounded)
{
    plugin.deviceAdded (fixture.device, fixture.service);
    constexpr int numKeys = 20000;
    std::atomic<int> sent { 0 };

    std::thread connection ([&]
    {
        for (int i = 0; i < numKeys; ++i, ++sent)
            plugin.handleHostEvent (hostEvent ("willAppear", prefix + ".dim", "key" + juce::String (i)));
    });

    // Nothing handles the events yet: the connection waits once the queue is full.
    ASSERT_TRUE (tavra::test::waitUntil ([&] { return sent >= (int) Plugin::maximumWaitingEvents; }));
    juce::Thread::sleep (50);   // it would have gone on by now
    EXPECT_LE (sent.load(), (int) Plugin::maximumWaitingEvents + 1);

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return sent == numKeys; }));
    connection.join();
    ASSERT_TRUE (tavra::test::pumpPostedMessages());

    EXPECT_EQ (plugin.getActionCount(), Plugin::maximumContexts);
    int lines = 0;

    for (const auto& line : host.sent ("logMessage"))
        lines += line["payload"]["message"].toString().contains ("Too many Stream Deck keys") ? 1 : 0;

    EXPECT_EQ (lines, 1);

    // The newest keys are the ones kept: a key placed now is served, the oldest made room.
    host.clear();
    deliver ("willAppear", ".dim", "new key");
    EXPECT_EQ (plugin.getActionCount(), Plugin::maximumContexts);
    EXPECT_EQ (host.states().size(), 1u) << "the key placed after the flood was not served";

    // Keys that go are forgotten.
    const auto newest = numKeys - 1;

    for (int i = 0; i < 10; ++i)
        deliver ("willDisappear", ".dim", "key" + juce::String (newest - i));

    EXPECT_EQ (plugin.getActionCount(), Plugin::maximumContexts - 10);
}

TEST_F (PluginFixture, AConnectionWaitingForRoomGoesOnOnceThePluginStopsTakingEvents)
{
    std::atomic<int> sent { 0 };
    std::atomic<bool> done { false };

    std::thread connection ([&]
    {
        for (int i = 0; i < (int) Plugin::maximumWaitingEvents * 2; ++i, ++sent)
            plugin.handleHostEvent (hostEvent ("keyDown", prefix + ".dim", "key1"));

        done = true;
    });

    // Held up with a full queue, as when the program is quitting and handles no more events.
    ASSERT_TRUE (tavra::test::waitUntil ([&] { return sent >= (int) Plugin::maximumWaitingEvents; }));
    EXPECT_FALSE (done.load());

    plugin.stopTakingEvents();
    EXPECT_TRUE (tavra::test::waitUntil ([&] { return done.load(); }));
    connection.join();
    EXPECT_EQ (plugin.getDeferred().size(), 0u) << "an event taken after the stop was handled";
    tavra::test::pumpPostedMessages();
    EXPECT_EQ (plugin.getDeferred().size(), 0u) << "an event taken after the stop was handled";
}
