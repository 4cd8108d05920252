/*
 * Drives the plugin with made-up host events and a fixture device tree, then judges it by the
 * messages a recording connection collected and by its own counts. Events enter by two paths:
 * deliverHostEvent acts before it returns, while handleHostEvent queues the event, within a bound,
 * until the message loop is pumped. Tests on the second path therefore pump before they look at
 * actions or states. Events before deviceAdded or after deviceOrNodeRemoved are deferred, and the
 * next deviceAdded turns them into actions. Clearing the recording between steps ties later counts
 * to the step under test.
 */
#include "streamdeck_plugin/plugin/Plugin.h"
#include "streamdeck_plugin/plugin/StreamDeckCommandLine.h"
#include "tests/support/LogCapture.h"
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

    // The action comes second here but last in makeHostEvent, so the arguments are reordered, not
    // passed straight through. Settings are JSON text and default to an empty object.
    ESDHostEvent hostEvent (const juce::String& name, const juce::String& action, const juce::String& context,
                            const juce::String& settings = "{}")
    {
        return tavra::test::makeHostEvent (name, context, settings, {}, action);
    }

    struct PluginFixture : ::testing::Test
    {
        // Declaration order matters: members are destroyed in reverse, so the plugin goes first,
        // while the recording connection and the timers it was given still exist.
        tavra::test::FixtureDevice fixture = tavra::test::loadFixtureDevice();
        tavra::test::RecordingHostConnection host;
        tavra::test::ManualWidgetTimers timers;
        Plugin plugin { ActionEnvironment { timers.factory(), juce::File (TAVRA_STREAMDECK_PACKAGE_DIR) } };

        PluginFixture()  { plugin.setConnection (&host); }

        // Takes just the end of the action id, such as ".dim", and handles the event on the
        // calling thread. A test can check the result on the next line without pumping messages.
        void deliver (const juce::String& name, const juce::String& suffix, const juce::String& context, const juce::String& settings = "{}")
        {
            plugin.deliverHostEvent (hostEvent (name, prefix + suffix, context, settings));
        }

        // Counts the getSettings requests recorded for this one context since the last
        // host.clear(), so other keys' requests do not disturb the number.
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
    // Two events were deferred for key1, so its single action asks for settings twice: entries are
    // replayed one by one, not merged by context.
    EXPECT_EQ (getSettingsSentFor ("key1"), 2);
    EXPECT_EQ (host.sent ("logMessage").front()["payload"]["message"].toString(), "Plugin.cpp: Device added: " + fixture.device["name"].toString());
}

TEST_F (PluginFixture, AnActionIsMadeOnItsFirstEventWhichItReceivesAndOnlyExactActionIdsMakeOne)
{
    plugin.deviceAdded (fixture.device, fixture.service);
    // Dim is looked up under the first output of the fixture tree. Its value is the state the key
    // is expected to show.
    const auto dim = shared::tree::findChildParameter (fixture.state.getChildWithName ("Outputs").getChild (0), "Dim");
    ASSERT_TRUE (dim.isValid());

    deliver ("willAppear", ".dim", "key1");
    // Comparing with a one-element vector also proves that exactly one setState was sent, not just
    // that the right value came at some point.
    EXPECT_EQ (host.states(), std::vector<int> { (int) dim["value"] }) << "the first event did not reach the action made for it";

    // Near misses of a real id: a longer name, another case, the bare prefix and an unknown name.
    // Each gets a context of its own, so the count would rise above 1 if one of them made an
    // action.
    for (const auto& id : { ".dimmer", ".DIM", "", ".unknown" })
    {
        deliver ("willAppear", id, juce::String ("other") + id);
        EXPECT_EQ (plugin.getActionCount(), 1u) << id;
    }

    EXPECT_TRUE (plugin.getDeferred().empty()) << "a context without an action was deferred while a device is present";
}

TEST_F (PluginFixture, ADeviceWithoutMasterInputMakesNoMonoOrPolarityKeyButTheOthers)
{
    // The node has to go before deviceAdded, so that the plugin meets a device which lacks it from
    // the start. The null argument means the removal is made without an undo manager.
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
    // The dim key lit; the mute key shows state 0 already, which is not sent again.
    shared::tree::findChildParameter (fixture.state.getChildWithName ("Outputs").getChild (0), "Dim").setProperty ("value", 1, nullptr);
    // Drops what was sent while the keys were set up and dim was lit, so the counts below cover
    // the removal alone.
    host.clear();

    plugin.deviceOrNodeRemoved();

    EXPECT_EQ (plugin.getActionCount(), 0u);
    EXPECT_EQ (plugin.getDeferred().size(), 2u);
    // Of the two keys just the lit one changes, from 1 to 0, which gives one setState. Both still
    // receive a picture, hence two setImage messages below.
    ASSERT_EQ (host.sent ("setState").size(), 1u);
    EXPECT_EQ (host.sent ("setState")[0]["context"].toString(), "key1");
    EXPECT_EQ (host.states(), (std::vector<int> { 0 }));
    EXPECT_EQ (host.sent ("setImage").size(), 2u);

    for (const auto& image : host.sent ("setImage"))
        EXPECT_TRUE (image["payload"]["image"].toString().isNotEmpty());

    // Events while it is gone go nowhere.
    deliver ("keyDown", ".dim", "key1");
    EXPECT_EQ (plugin.getActionCount(), 0u);

    host.clear();
    plugin.deviceAdded (fixture.device, fixture.service);
    EXPECT_EQ (plugin.getActionCount(), 2u);
    // key1 has two deferred entries, one kept when the device went and one from the keyDown sent
    // while it was away. key2 has just the first kind, so it asks once.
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
    // Joining before any pumping means all three events are waiting when the message thread first
    // gets to them, and that dim has not been toggled when its value is read below.
    connection.join();

    // Shown first, then toggled once: the state as it was, then the other.
    const auto dim = shared::tree::findChildParameter (fixture.state.getChildWithName ("Outputs").getChild (0), "Dim");
    const auto before = (int) dim["value"];
    // Two states are the least that can show both the appearance and the press. If dim held 0, the
    // sequence must start with 0 and end with 1.
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return host.count ("setState") >= 2 && host.states().back() == 1 - before; }));
    EXPECT_EQ (host.states().front(), before);
}

TEST_F (PluginFixture, EventsPostedBeforeThePluginEndedFindItGone)
{
    {
        // Destroyed at the end of this block with its event still waiting, because nothing is
        // pumped while it lives.
        Plugin shortLived;
        shortLived.handleHostEvent (hostEvent ("willAppear", prefix + ".dim", "key1"));
    }

    // Gives anything posted by the destroyed plugin 50 ms to run. The test passes by getting
    // through this without a crash, so there is no value to compare.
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

    // The lines pin down these rules: options may come in any order as long as -info is last,
    // since it takes the rest of the line; one pair of quotes around the info is removed but those
    // inside stay, so "{"a":1}" gives {"a":1}; the port must be a number that fits 16 bits, which
    // 70000 does not. For refused lines the port and info columns are not compared.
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
        // An assertion rather than an expectation, because the checks below dereference the result
        // and rely on it matching the valid column.
        ASSERT_EQ (parsed.has_value(), c.valid) << c.line;

        if (! parsed)
            continue;

        EXPECT_EQ (parsed->port, c.port) << c.line;
        EXPECT_EQ (parsed->pluginUUID, "ABC") << c.line;
        EXPECT_EQ (parsed->info, c.info) << c.line;
    }
}

namespace
{
    // Matches by substring, so a test can look for the fixed part of a log line without knowing
    // what surrounds it.
    int linesContaining (const tavra::test::RecordingHostConnection& host, const juce::String& text)
    {
        int lines = 0;

        for (const auto& line : host.sent ("logMessage"))
            lines += line["payload"]["message"].toString().contains (text) ? 1 : 0;

        return lines;
    }
}

TEST_F (PluginFixture, AFloodOfNewKeysIsReadWhileTheMessageThreadIsBusyAndARealKeysPressIsAnsweredBeforeIt)
{
    plugin.deviceAdded (fixture.device, fixture.service);
    deliver ("willAppear", ".dim", "real key");
    host.clear();

    constexpr int numKeys = 100000;
    // Set by the connection thread after its last event and polled by the test thread, hence
    // atomic. Seeing it true proves that no call to handleHostEvent was left blocked.
    std::atomic<bool> read { false };

    // The message thread handles nothing while the connection reads the flood and then a press.
    std::thread connection ([&]
    {
        for (int i = 0; i < numKeys; ++i)
            plugin.handleHostEvent (hostEvent ("willAppear", prefix + ".dim", "key" + juce::String (i)));

        plugin.handleHostEvent (hostEvent ("keyDown", prefix + ".dim", "real key"));
        plugin.handleHostEvent (hostEvent ("willAppear", prefix + ".dim", "placed last"));
        read = true;
    });

    const auto readWhileBusy = tavra::test::waitUntil ([&] { return read.load(); });

    // Without this a blocked connection thread would never finish, and the join below would hang
    // instead of letting the assertion report the failure.
    if (! readWhileBusy)
        plugin.stopTakingEvents();   // lets a connection waiting for room go

    connection.join();
    ASSERT_TRUE (readWhileBusy) << "the connection waited for the message thread";
    // The limit is a sum because waiting events and waiting inputs such as presses have separate
    // bounds. That lets a press stay queued when the flood has filled the other share.
    EXPECT_LE (plugin.getWaitingEventCount(), Plugin::maximumWaitingEvents + Plugin::maximumWaitingInputs);
    EXPECT_EQ (linesContaining (host, "the oldest waiting are dropped"), 1);

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return plugin.getWaitingEventCount() == 0; }));
    ASSERT_FALSE (host.sent ("setState").empty());
    // The recording was cleared after the real key appeared, so the first state seen here comes
    // from its press, although 100000 appearances were read before it.
    EXPECT_EQ (host.sent ("setState").front()["context"].toString(), "real key") << "the press waited behind the flood";
    EXPECT_LE (plugin.getActionCount(), Plugin::maximumContexts);

    int placedLast = 0;

    for (const auto& state : host.sent ("setState"))
        placedLast += state["context"].toString() == "placed last" ? 1 : 0;

    // This appearance was the last event read. Dropping the oldest first must leave it in the
    // queue, and the bound on kept keys must not push it out either.
    EXPECT_GE (placedLast, 1) << "the key placed at the end of the flood was not served";

    // A later flood is logged again, once.
    std::thread second ([&]
    {
        // Twice the bound is sure to overflow a queue that was just emptied, however large the
        // bound is.
        for (int i = 0; i < (int) Plugin::maximumWaitingEvents * 2; ++i)
            plugin.handleHostEvent (hostEvent ("willAppear", prefix + ".dim", "again" + juce::String (i)));
    });
    second.join();
    // The recording was not cleared in between, so 2 is one line from the first flood plus one
    // from this one.
    EXPECT_EQ (linesContaining (host, "the oldest waiting are dropped"), 2);
}

TEST_F (PluginFixture, InAFloodKeysAppearingAreTakenUndecodedAndDecodedOnlyWhenTheirTurnComesButPressesNever)
{
    tavra::test::LogCapture log;
    plugin.deviceAdded (fixture.device, fixture.service);
    // Builds raw JSON rather than an ESDHostEvent, since takeUndecoded works on the message text
    // before it is parsed.
    const auto text = [] (const juce::String& name, const juce::String& context)
    {
        return ("{\"event\":\"" + name + "\",\"action\":\"" + prefix + ".dim\",\"context\":\"" + context + "\"}").toStdString();
    };
    // Succeeds when the event name can be read from the raw text, the plugin accepts the message,
    // and the string is left empty, which shows its contents were taken over. The message is
    // passed by value, so the caller's text is not touched.
    const auto takes = [&] (std::string message)
    {
        const auto name = ESDHostEvent::peekEventName (message.data(), message.size());
        return name && plugin.takeUndecoded (*name, message) && message.empty();
    };

    EXPECT_FALSE (takes (text ("willAppear", "before the flood"))) << "taken undecoded while there was room";

    // Fills the queue exactly to its bound. Nothing is pumped in this loop, so all of these are
    // still waiting when the next messages are offered.
    for (int i = 0; i < (int) Plugin::maximumWaitingEvents; ++i)
        plugin.handleHostEvent (hostEvent ("willAppear", prefix + ".dim", "key" + juce::String (i)));

    EXPECT_FALSE (takes (text ("keyDown", "key1"))) << "a press taken undecoded";
    EXPECT_FALSE (takes (text ("didReceiveGlobalSettings", "key1"))) << "an event the plug-in ignores taken";
    // An empty context is accepted at this point because the message is not yet decoded. It is
    // refused when its turn comes, which the log line counted below confirms.
    EXPECT_TRUE (takes (R"({"event":"willAppear","context":""})"));
    EXPECT_TRUE (takes (text ("willAppear", "placed last")));
    // Two messages were taken into a full queue and the count has not moved, so two older ones
    // were dropped for them.
    EXPECT_EQ (plugin.getWaitingEventCount(), Plugin::maximumWaitingEvents);
    EXPECT_EQ (linesContaining (host, "the oldest waiting are dropped"), 1);

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return plugin.getWaitingEventCount() == 0; }));
    EXPECT_EQ (log.countStartingWith ("Refused message from the Stream Deck host: willAppear without a valid context"), 1)
        << log.getLines().joinIntoString ("\n");
    EXPECT_FALSE (host.sent ("setState").empty());
    // Handled last because it was queued last: taking a message undecoded does not change its
    // place in the order.
    EXPECT_EQ (host.sent ("setState").back()["context"].toString(), "placed last");
}

TEST_F (PluginFixture, AHostFloodingDistinctKeysKeepsTheNewestBoundedAndForgetsTheKeysThatGo)
{
    plugin.deviceAdded (fixture.device, fixture.service);
    constexpr int numKeys = 20000;

    // Delivered directly, so the event queue plays no part and the limit tested is the one on kept
    // actions.
    for (int i = 0; i < numKeys; ++i)
        deliver ("willAppear", ".dim", "key" + juce::String (i));

    EXPECT_EQ (plugin.getActionCount(), Plugin::maximumContexts);
    EXPECT_EQ (linesContaining (host, "Too many Stream Deck keys"), 1);

    // The newest keys are the ones kept: a key placed now is served, the oldest made room.
    host.clear();
    deliver ("willAppear", ".dim", "new key");
    EXPECT_EQ (plugin.getActionCount(), Plugin::maximumContexts);
    // A single state means the new key alone was drawn. Making room for it did not cause the
    // remaining keys to send their states again.
    EXPECT_EQ (host.states().size(), 1u) << "the key placed after the flood was not served";

    // Keys that go are forgotten.
    const auto newest = numKeys - 1;

    // Removes key19999 down to key19990. These are among the newest and so still kept, which is
    // why the count must fall by exactly ten.
    for (int i = 0; i < 10; ++i)
        deliver ("willDisappear", ".dim", "key" + juce::String (newest - i));

    EXPECT_EQ (plugin.getActionCount(), Plugin::maximumContexts - 10);
}

TEST_F (PluginFixture, EventsTakenAfterThePluginStopsTakingEventsAreNeverHandled)
{
    plugin.deviceAdded (fixture.device, fixture.service);
    plugin.handleHostEvent (hostEvent ("willAppear", prefix + ".dim", "waiting"));
    plugin.stopTakingEvents();
    plugin.handleHostEvent (hostEvent ("willAppear", prefix + ".dim", "late"));

    // One event was waiting before the stop and one came after it. Zero shows that the stop
    // empties the queue as well as turning new events away.
    EXPECT_EQ (plugin.getWaitingEventCount(), 0u);
    // Runs whatever was posted for the first event before the stop, to show that it no longer
    // finds anything to handle.
    tavra::test::pumpPostedMessages();
    EXPECT_EQ (plugin.getActionCount(), 0u) << "an event taken after the stop was handled";
}

TEST_F (PluginFixture, AKeysSettingsAnswerOrAppearanceAFloodDropsIsAskedAgainOnceTheFloodIsOverAndMakesItWhole)
{
    plugin.deviceAdded (fixture.device, fixture.service);
    host.clear();

    // Keys of another page come and go while the message thread is busy; the host's answer for one key
    // and the appearance of another come in the middle.
    std::thread connection ([&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            // Halfway through, about 20000 further events follow these two, enough to push them
            // out of the bounded queue if they are treated like the rest.
            if (i == 10000)
            {
                plugin.handleHostEvent (hostEvent ("didReceiveSettings", prefix + ".mute", "answered", R"({"item":"1"})"));
                plugin.handleHostEvent (hostEvent ("willAppear", prefix + ".volume", "appeared", R"({"item":"1"})"));
            }

            plugin.handleHostEvent (hostEvent ("willAppear", prefix + ".dim", "page" + juce::String (i)));
            plugin.handleHostEvent (hostEvent ("willDisappear", prefix + ".dim", "page" + juce::String (i)));
        }
    });
    connection.join();
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return plugin.getWaitingEventCount() == 0; }));
    // One more pass over posted messages once the queue is empty, so that the requests are
    // recorded before they are looked for below.
    ASSERT_TRUE (tavra::test::pumpPostedMessages());

    // Asked again (the host answers as it does), or handled in the flood already.
    for (const auto& [context, action] : { std::pair { "answered", ".mute" }, std::pair { "appeared", ".volume" } })
    {
        // Plays the host's part: an answer is sent just to a key that asked. A key whose event got
        // through the flood needs none, so both outcomes lead to the same check.
        if (getSettingsSentFor (context) > 0)
            plugin.handleHostEvent (hostEvent ("didReceiveSettings", prefix + action, context, R"({"item":"1"})"));
    }

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return plugin.getWaitingEventCount() == 0; }));

    for (const auto* context : { "answered", "appeared" })
    {
        const auto action = plugin.GetOrCreateAction (prefix + ".mute", context);
        ASSERT_NE (action, nullptr) << context;
        // The lookup above can make an action by itself, so a non-null result would not prove that
        // the key was served. Its settings do.
        EXPECT_EQ (action->getSettings()["item"].toString(), "1") << context << " was left without its settings";
    }

    // The 20000 page keys each disappeared again, so the two keys placed halfway are all that may
    // remain.
    EXPECT_EQ (plugin.getActionCount(), 2u) << "keys that went are still held";
}

TEST_F (PluginFixture, TheDevicesArrivalMakesOnlyTheNewestKeysAsManyAsAreKept)
{
    for (int i = 0; i < 2000; ++i)
        deliver ("willAppear", ".dim", "key" + juce::String (i));

    plugin.deviceAdded (fixture.device, fixture.service);

    EXPECT_EQ (plugin.getActionCount(), Plugin::maximumContexts);
    EXPECT_NE (plugin.GetOrCreateAction (prefix + ".dim", "key1999"), nullptr);
    // Exactly one request: the key had one deferred entry, and the lookup above found the action
    // already made instead of making another.
    EXPECT_EQ (getSettingsSentFor ("key1999"), 1);
    EXPECT_EQ (getSettingsSentFor ("key0"), 0) << "a key older than those kept was made";
}

TEST_F (PluginFixture, AKeyTheHostHidesGetsStateZeroAndAPressOnItShowsTheAlertUntilItAppearsAgain)
{
    plugin.deviceAdded (fixture.device, fixture.service);
    auto dim = shared::tree::findChildParameter (fixture.state.getChildWithName ("Outputs").getChild (0), "Dim");
    // With dim at 0 its key already shows 0, so the state sent on hiding cannot come from a change
    // of value.
    dim.setProperty ("value", 0, nullptr);

    for (const auto& [suffix, context] : { std::pair { ".dim", "dim key" }, std::pair { ".mute", "mute key" } })
    {
        deliver ("willAppear", suffix, context, R"({"item":"1"})");
        host.clear();

        // Sent even though the key showed 0 already.
        deliver ("willDisappear", suffix, context, R"({"item":"1"})");
        ASSERT_EQ (host.sent ("setState").size(), 1u) << context;
        EXPECT_EQ (host.sent ("setState")[0]["context"].toString(), context);
        EXPECT_EQ (host.states(), std::vector<int> { 0 }) << context;

        for (const auto* name : { "keyDown", "keyUp", "didReceiveSettings" })
            deliver (name, suffix, context, R"({"item":"1"})");

        // Lets work posted by the three events run, so that a late alert or state would be caught
        // by the counts below.
        tavra::test::pumpPostedMessages();
        // Three events reach the hidden key but one alert is expected: keyDown, keyUp and
        // didReceiveSettings do not each raise their own.
        ASSERT_EQ (host.sent ("showAlert").size(), 1u) << context;
        EXPECT_EQ (host.sent ("showAlert")[0]["context"].toString(), context);
        // The one state counted is the zero sent on hiding, since the recording was not cleared
        // after it.
        EXPECT_EQ (host.count ("setState"), 1) << context << ": the press on a hidden key acted";
    }

    EXPECT_EQ ((int) dim["value"], 0) << "a press on a hidden key reached the device";
    EXPECT_EQ (plugin.getActionCount(), 0u);

    // Shown again, it acts again.
    deliver ("willAppear", ".dim", "dim key");
    deliver ("keyDown", ".dim", "dim key");
    deliver ("keyUp", ".dim", "dim key");
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return (int) dim["value"] == 1; }));
}

TEST_F (PluginFixture, HiddenKeysCountInTheBoundOfKeysKeptAndMakeRoomBeforeTheKeysShown)
{
    plugin.deviceAdded (fixture.device, fixture.service);

    // Fills the bound with hidden keys, so the keys shown next need room and the hidden ones have
    // to give it.
    for (int i = 0; i < (int) Plugin::maximumContexts; ++i)
    {
        deliver ("willAppear", ".dim", "gone" + juce::String (i));
        deliver ("willDisappear", ".dim", "gone" + juce::String (i));
    }

    for (int i = 0; i < 100; ++i)
        deliver ("willAppear", ".dim", "shown" + juce::String (i));

    EXPECT_EQ (plugin.getActionCount(), 100u) << "a key shown made room for a hidden one";

    // The hidden keys made room longest ago are forgotten: a press there acts as on a new key.
    host.clear();
    deliver ("keyDown", ".dim", "gone0");
    deliver ("keyDown", ".dim", "gone" + juce::String ((int) Plugin::maximumContexts - 1));
    EXPECT_EQ (host.sent ("showAlert").size(), 1u);
    // The 100 shown keys plus one made by the press on gone0, which was forgotten. The last hidden
    // key is still remembered, so its press gives the alert above and no action.
    EXPECT_EQ (plugin.getActionCount(), 101u);
}

TEST_F (PluginFixture, KeysGoingByTheThousandWithLongContextsAreForgottenOldestFirstAndTheLatestStillActs)
{
    // Contexts as long as the host's (32 hex digits and more): each forgotten one's name lives on the heap.
    plugin.deviceAdded (fixture.device, fixture.service);
    const auto context = [] (int i) { return "0123456789ABCDEF0123456789ABCDEF" + juce::String (i); };

    // Three times the bound turns the record of hidden keys over repeatedly, so the forgetting
    // itself is exercised and not just the filling.
    for (int i = 0; i < 3 * (int) Plugin::maximumContexts; ++i)
    {
        deliver ("willAppear", ".dim", context (i));
        deliver ("willDisappear", ".dim", context (i));
    }

    EXPECT_EQ (plugin.getActionCount(), 0u);
    host.clear();
    deliver ("keyDown", ".dim", context (3 * (int) Plugin::maximumContexts - 1));
    EXPECT_EQ (host.sent ("showAlert").size(), 1u) << "the latest key gone is still known as gone";
}

TEST_F (PluginFixture, BeyondTheBoundTheKeyLongestWithoutAnEventMakesRoomShowsNotLiveAndAPressOnItReadsTheDeviceFirst)
{
    plugin.deviceAdded (fixture.device, fixture.service);
    auto dim = shared::tree::findChildParameter (fixture.state.getChildWithName ("Outputs").getChild (0), "Dim");
    dim.setProperty ("value", 0, nullptr);

    // Fills the kept keys exactly to the bound, with key0 the oldest. Its press then makes it the
    // most recently used, leaving key1 next to go.
    for (int i = 0; i < (int) Plugin::maximumContexts; ++i)
        deliver ("willAppear", ".dim", "key" + juce::String (i));

    // The oldest key was just pressed: the next oldest makes room for a new key.
    deliver ("keyDown", ".dim", "key0");
    deliver ("keyUp", ".dim", "key0");
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return (int) dim["value"] == 1; }));
    host.clear();
    deliver ("willAppear", ".dim", "new key");

    EXPECT_EQ (plugin.getActionCount(), Plugin::maximumContexts);
    std::vector<juce::var> notLive;

    for (const auto& image : host.sent ("setImage"))
        if (image["payload"]["image"].toString() == Plugin::notLivePicture)
            notLive.push_back (image);

    ASSERT_EQ (notLive.size(), 1u);
    EXPECT_EQ (notLive[0]["context"].toString(), "key1") << "another key than the one longest without an event made room";
    // With no state in the payload the host applies the image to all states of the key, so the key
    // looks not live whichever state it is in.
    EXPECT_FALSE (notLive[0]["payload"].hasProperty ("state")) << "not live in one state only";

    // The device changed meanwhile: a press on the key not kept writes the opposite of what it holds now.
    dim.setProperty ("value", 0, nullptr);
    // The earlier press left dim at 1 and it was just set back to 0. A press acting on the
    // remembered 1 would write 0 again, so reaching 1 proves the current value was read.
    deliver ("keyDown", ".dim", "key1");
    deliver ("keyUp", ".dim", "key1");
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return (int) dim["value"] == 1; })) << "the press wrote what the device held";
}
