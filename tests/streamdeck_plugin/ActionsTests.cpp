#include "streamdeck_plugin/actions/ActionFactory.h"
#include "streamdeck_plugin/actions/InputSourceAction.h"
#include "streamdeck_plugin/actions/SpeakerGroupAction.h"
#include "streamdeck_plugin/actions/ParameterWrite.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/streamdeck/ManualWidgetTimers.h"
#include "tests/support/streamdeck/HostEventText.h"
#include "tests/support/streamdeck/PictureDataUrl.h"
#include "tests/support/streamdeck/RecordingHostConnection.h"

#include "shared/model/tree/TreeQuery.h"

#include <gtest/gtest.h>

#include <set>

using shared::tree::findChildParameter;
using streamdeck::findOutput;
using streamdeck::findParameterBelow;

namespace
{
    const juce::File packageFolder (TAVRA_STREAMDECK_PACKAGE_DIR);
    const juce::String prefix ("com.maronel.tavra");

    struct ActionFixture : ::testing::Test
    {
        tavra::test::FixtureDevice fixture = tavra::test::loadFixtureDevice();
        juce::ValueTree outputs = fixture.state.getChildWithName ("Outputs");
        juce::ValueTree profiles = fixture.state.getChildWithName ("Profiles");
        tavra::test::RecordingHostConnection host;
        tavra::test::ManualWidgetTimers timers;
        std::unique_ptr<ActionFactory> factory;
        std::vector<std::shared_ptr<ESDWidgetAction>> actions; // before the factory goes

        ActionFixture()  { makeFactory(); }
        ~ActionFixture() override  { actions.clear(); }

        void makeFactory()
        {
            actions.clear();
            factory = std::make_unique<ActionFactory> (host, fixture.device, fixture.service, ActionEnvironment { timers.factory(), packageFolder });
        }

        /** The action placed and shown by the host with its settings; none when it cannot be made. */
        ESDWidgetAction* place (const juce::String& suffix, const juce::String& settings, const juce::String& context = "ctx")
        {
            auto action = factory->createAction (prefix + suffix, context);

            if (action == nullptr)
                return nullptr;

            action->handleHostEvent (tavra::test::makeHostEvent ("willAppear", context, settings));
            actions.push_back (action);
            return action.get();
        }

        void deliver (ESDWidgetAction& action, const juce::String& name, const juce::String& extra = {})
        {
            action.handleHostEvent (tavra::test::makeHostEvent (name, action.getContext(), juce::JSON::toString (action.getSettings(), true), extra));
        }

        /** A press and release, then the asynchronous writes, as the message loop would run them. */
        void press (ESDWidgetAction& action)
        {
            deliver (action, "keyDown");
            deliver (action, "keyUp");
            flush (action);
        }

        void flush (ESDWidgetAction& action)
        {
            action.key.handleUpdateNowIfNeeded();
            action.dial.handleUpdateNowIfNeeded();
            action.dialPress.handleUpdateNowIfNeeded();
        }

        juce::ValueTree output (int index)  { return findOutput (outputs, index); }

        std::vector<int> statesOf (const juce::String& context) const
        {
            std::vector<int> states;

            for (const auto& message : host.sent ("setState"))
                if (message["context"].toString() == context)
                    states.push_back ((int) message["payload"]["state"]);

            return states;
        }

        juce::var lastReply() const
        {
            const auto replies = host.sent ("sendToPropertyInspector");
            return replies.empty() ? juce::var() : replies.back()["payload"];
        }

        std::vector<std::pair<juce::String, int>> itemsOf (const juce::var& reply) const
        {
            std::vector<std::pair<juce::String, int>> items;

            if (const auto* array = reply["items"].getArray())
                for (const auto& item : *array)
                    items.emplace_back (item["label"].toString(), (int) item["value"]);

            return items;
        }
    };
}

TEST_F (ActionFixture, EachActionKindWritesTheParameterItsSettingsName)
{
    struct Row
    {
        const char* suffix;
        const char* settings;
        int ticks;   // 0: a key press; otherwise a dial turn
        std::function<juce::ValueTree (ActionFixture&)> param;
        juce::var expected;
    };

    const auto masterInput = [] (ActionFixture& f) { return f.fixture.state.getChildWithName ("RoomCorrection").getChildWithName ("MasterInput"); };
    const Row rows[] = {
        { ".dim", "{}", 0, [] (ActionFixture& f) { return findChildParameter (f.output (0), "Dim"); }, 1 },
        { ".mono", "{}", 0, [=] (ActionFixture& f) { return findChildParameter (masterInput (f), "mono"); }, 1 },
        { ".polarity", "{}", 0, [=] (ActionFixture& f) { return findChildParameter (masterInput (f), "plrty"); }, 1 },
        { ".bypass", "{}", 0, [] (ActionFixture& f) { return findChildParameter (f.fixture.state.getChildWithName ("RoomCorrection"), "byps"); }, 1 },
        { ".reference", "{}", 0, [] (ActionFixture& f) { return findChildParameter (f.output (0), "Vol"); }, -20.0 },
        { ".mute", R"({"item":"1"})", 0, [] (ActionFixture& f) { return findChildParameter (f.output (0), "Mute"); }, 1 },
        { ".mute", R"({"item":"18"})", 0, [] (ActionFixture& f) { return findChildParameter (f.output (17), "Mute"); }, 1 },
        { ".volume", R"({"item":"1","step":"-1"})", 0, [] (ActionFixture& f) { return findChildParameter (f.output (0), "Vol"); }, -1.0 },
        { ".volume", R"({"item":"18","step":"1"})", 0, [] (ActionFixture& f) { return findChildParameter (f.output (17), "Vol"); }, -49.0 },
        { ".volume", R"({"item":"18","step":"-3"})", 0, [] (ActionFixture& f) { return findChildParameter (f.output (17), "Vol"); }, -53.0 },
        { ".volume", R"({"item":"1"})", -3, [] (ActionFixture& f) { return findChildParameter (f.output (0), "Vol"); }, -3.0 },
        { ".speaker", R"({"item":"2","action":"1"})", 0, [] (ActionFixture& f) { return findParameterBelow (f.output (1), "Mute"); }, 1 },
        { ".speaker", R"({"item":"5","action":"2"})", 0, [] (ActionFixture& f) { return findParameterBelow (f.output (4), "Solo"); }, 1 },
        { ".group", R"({"item":"4","action":"1"})", 0, [] (ActionFixture& f) { return findParameterBelow (f.output (4), "Mute"); }, 1 },
        { ".input-source", R"({"action":"set","item":"3"})", 0,
          [] (ActionFixture& f) { return findChildParameter (f.fixture.state.getChildWithName ("Routers").getChild (0), "Src"); }, 42 },
        { ".input-source", R"({"action":"step","step":"-1"})", 0,
          [] (ActionFixture& f) { return findChildParameter (f.fixture.state.getChildWithName ("Routers").getChild (0), "Src"); }, 62 },
        { ".profile", R"({"profile":"3"})", 0, [] (ActionFixture& f) { return findParameterBelow (f.profiles, "CurProfile"); }, 2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.suffix) + " " + row.settings);
        fixture = tavra::test::loadFixtureDevice();
        outputs = fixture.state.getChildWithName ("Outputs");
        profiles = fixture.state.getChildWithName ("Profiles");
        makeFactory();

        auto* action = place (row.suffix, row.settings);
        ASSERT_NE (action, nullptr);
        const auto param = row.param (*this);
        ASSERT_TRUE (param.isValid());
        EXPECT_NE (param["value"], row.expected);

        if (row.ticks == 0)
            press (*action);
        else
        {
            deliver (*action, "dialRotate", "\"ticks\":" + juce::String (row.ticks));
            flush (*action);
        }

        EXPECT_EQ (param["value"], row.expected);
    }
}

TEST_F (ActionFixture, ActionsWhoseParameterIsMissingAreNotMadeOrShowUnavailable)
{
    fixture.state.getChildWithName ("RoomCorrection").removeChild (fixture.state.getChildWithName ("RoomCorrection").getChildWithName ("MasterInput"), nullptr);
    makeFactory();
    EXPECT_EQ (place (".mono", "{}"), nullptr);
    EXPECT_EQ (place (".polarity", "{}"), nullptr);
    EXPECT_EQ (place (".dimmer", "{}"), nullptr); // ids are compared exactly
    EXPECT_NE (place (".dim", "{}", "dim"), nullptr);

    auto mute = output (0).getChildWithProperty ("name", "Mute");
    output (0).removeChild (mute, nullptr);
    host.clear();
    auto* action = place (".mute", R"({"item":"1"})", "mute");
    ASSERT_NE (action, nullptr);
    EXPECT_EQ (host.sent ("setImage").back()["payload"]["image"].toString(), "imgs/key_icons/unavailable");

    int writes = 0;
    shared::PropertyListener counter (fixture.state, "value", [&] (const juce::var&) { ++writes; });
    press (*action);
    EXPECT_EQ (host.count ("showAlert"), 1);
    EXPECT_EQ (writes, 0);

    // An output that is not there, or settings that are no decimal text, bind nothing either.
    int n = 0;

    for (const auto* settings : { R"({"item":"40"})", R"({"item":1})", R"({"item":"one"})", R"({})" })
    {
        SCOPED_TRACE (settings);
        auto* other = place (".mute", settings, "m" + juce::String (++n));
        press (*other);
        EXPECT_FALSE (other->key.isAvailable());
        EXPECT_EQ (writes, 0);
    }
}

TEST_F (ActionFixture, KeysFollowTheirParameterAndDrawTheirPictures)
{
    auto* action = place (".mute", R"({"item":"18"})");
    auto images = host.sent ("setImage");
    ASSERT_EQ (images.size(), 4u); // drawn for the new settings and again as the key appears
    images.erase (images.begin(), images.begin() + 2);
    EXPECT_EQ ((int) images[0]["payload"]["state"], 0);
    EXPECT_EQ ((int) images[1]["payload"]["state"], 1);
    EXPECT_TRUE (images[0]["payload"]["image"].toString().startsWith ("data:image/png;base64,"));

    findChildParameter (output (17), "Mute").setProperty ("value", 1, nullptr);
    EXPECT_EQ (statesOf ("ctx").back(), 1);

    deliver (*action, "willDisappear");
    EXPECT_EQ (statesOf ("ctx").back(), 0);
    EXPECT_EQ (host.sent ("setImage").back()["payload"]["image"].toString(), "imgs/key_icons/unavailable");
}

TEST_F (ActionFixture, AVolumeDialIsTitledAndItsPressMutesAndStopsIt)
{
    auto* action = place (".volume", R"({"item":"18","step":"0"})");
    const auto feedback = host.sent ("setFeedback");
    ASSERT_FALSE (feedback.empty());
    EXPECT_TRUE (feedback[0]["payload"]["header"]["value"].toString().startsWith ("data:image/png;base64,"));
    EXPECT_TRUE (tavra::test::svgTextOf (host.sent ("setImage")[0]["payload"]["image"].toString()).contains ("viewBox=\"0 0 144 144\""));

    // Hosts send "dialUp" for the release; "dialRelease" is taken too.
    deliver (*action, "dialDown");
    deliver (*action, "dialUp");
    flush (*action);
    const auto mute = findChildParameter (output (17), "Mute");
    EXPECT_EQ ((int) mute["value"], 1);
    EXPECT_EQ (host.sent ("setFeedback").back()["payload"]["image"]["value"].toString(), "imgs/dial/hp_mute.svg");
    EXPECT_EQ ((int) mute["value"], 1) << "the release must not toggle again";

    const auto volume = findChildParameter (output (17), "Vol");
    deliver (*action, "dialRotate", "\"ticks\":5");
    flush (*action);
    EXPECT_DOUBLE_EQ ((double) volume["value"], -50.0);

    deliver (*action, "dialDown");
    deliver (*action, "dialRelease");
    flush (*action);
    EXPECT_EQ ((int) mute["value"], 0);
}

TEST_F (ActionFixture, AHeldVolumeKeyRepeatsItsStep)
{
    auto* action = place (".volume", R"({"item":"18","step":"1"})");
    const auto volume = findChildParameter (output (17), "Vol");

    deliver (*action, "keyDown");
    flush (*action);
    timers.advanceBy (1000, [&] { flush (*action); }); // repeats at 800 and 1000 ms
    deliver (*action, "keyUp");
    timers.advanceBy (1000, [&] { flush (*action); });
    EXPECT_DOUBLE_EQ ((double) volume["value"], -47.0);
}

TEST_F (ActionFixture, AGroupKeyIsOnWhenEveryMemberIsAndSetsThemAll)
{
    // FRONTS: L, R and C.
    auto* action = place (".group", R"({"item":"3","action":"1"})");
    std::vector<juce::ValueTree> mutes { findParameterBelow (output (1), "Mute"), findParameterBelow (output (2), "Mute"), findParameterBelow (output (3), "Mute") };
    EXPECT_EQ (static_cast<SpeakerGroupAction*> (action)->getMembers().size(), 3u);

    auto it = mutes.begin();
    (it++)->setProperty ("value", 1, nullptr);
    (it++)->setProperty ("value", 1, nullptr);
    EXPECT_EQ (statesOf ("ctx").back(), 0);
    it->setProperty ("value", 1, nullptr);
    EXPECT_EQ (statesOf ("ctx").back(), 1);

    press (*action);
    for (const auto& m : mutes)
        EXPECT_FALSE ((bool) m["value"]);
    EXPECT_EQ (statesOf ("ctx").back(), 0);

    // A group with no member outputs is on.
    auto* empty = place (".group", R"({"item":"9","action":"2"})", "empty");
    EXPECT_EQ (statesOf ("empty").back(), 1);
    EXPECT_TRUE (empty->key.isAvailable());
}

TEST_F (ActionFixture, ClearingSolosReachesTheSpeakersOnly)
{
    for (int index = 1; index <= 16; ++index)
        findParameterBelow (output (index), "Solo").setProperty ("value", 1, nullptr);

    juce::ValueTree headphoneSolo ("param");
    headphoneSolo.setProperty ("name", "Solo", nullptr).setProperty ("key", 0, nullptr).setProperty ("value", 1, nullptr);
    output (17).appendChild (headphoneSolo, nullptr);

    auto* action = place (".clear", R"({"action":"2"})");
    press (*action);

    for (int index = 1; index <= 16; ++index)
        EXPECT_FALSE ((bool) findParameterBelow (output (index), "Solo")["value"]) << index;

    EXPECT_TRUE ((bool) headphoneSolo["value"]);
}

TEST_F (ActionFixture, AnInputSourceKeyLightsForItsSourceAndAStepWraps)
{
    auto* set = place (".input-source", R"({"action":"set","item":"4"})", "set");
    auto source = findChildParameter (fixture.state.getChildWithName ("Routers").getChild (0), "Src");
    EXPECT_EQ (statesOf ("set").back(), 0);
    press (*set);
    EXPECT_EQ ((int) source["value"], 58);
    EXPECT_EQ (statesOf ("set").back(), 1);

    source.setProperty ("value", 0, nullptr);
    EXPECT_EQ (statesOf ("set").back(), 0);

    auto* step = place (".input-source", R"({"action":"step","step":"-1"})", "step");
    EXPECT_EQ (static_cast<InputSourceAction*> (step)->getItemIndex(), 0);
    press (*step);
    EXPECT_EQ ((int) source["value"], 62); // from the first to the last
    press (*step);
    EXPECT_EQ ((int) source["value"], 60);
}

TEST_F (ActionFixture, ADeviceChangeReachesTheKeyStateKeyImageOrDialWithoutATimerTick)
{
    struct Row
    {
        const char* suffix;
        const char* settings;
        std::function<juce::ValueTree (ActionFixture&)> param;
        juce::var newValue;
        const char* operation;   // what the host must get for the change
    };

    const auto source = [] (ActionFixture& f) { return findChildParameter (f.fixture.state.getChildWithName ("Routers").getChild (0), "Src"); };
    const Row rows[] = {
        { ".mute", R"({"item":"1"})", [] (ActionFixture& f) { return findChildParameter (f.output (0), "Mute"); }, 1, "setState" },
        { ".input-source", R"({"action":"step","step":"-1"})", source, 42, "setImage" },
        { ".volume", R"({"item":"1"})", [] (ActionFixture& f) { return findChildParameter (f.output (0), "Vol"); }, -12.0, "setFeedback" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.suffix) + " " + row.settings);
        auto* action = place (row.suffix, row.settings, row.suffix);
        ASSERT_NE (action, nullptr);

        // Still for longer than any period of its own.
        timers.advanceBy (1000);
        host.clear();

        row.param (*this).setProperty ("value", row.newValue, nullptr);
        ASSERT_GE (host.count (row.operation), 1);
        const auto sent = host.sent (row.operation).back();
        EXPECT_EQ (sent["context"].toString(), action->getContext());

        if (juce::String (row.operation) == "setState")
        {
            EXPECT_EQ ((int) sent["payload"]["state"], 1);
        }
        else if (juce::String (row.operation) == "setFeedback")
        {
            EXPECT_TRUE (sent["payload"].hasProperty ("image"));
        }
    }
}

TEST_F (ActionFixture, ThePropertyInspectorGetsTheListsItAsksFor)
{
    using Items = std::vector<std::pair<juce::String, int>>;

    auto* mute = place (".mute", "{}", "mute");
    deliver (*mute, "sendToPlugin", R"("event":"get_item","extra":7)");
    EXPECT_EQ (itemsOf (lastReply()), (Items { { "MASTER", 1 }, { "HP1", 18 }, { "HP2", 19 } }));
    EXPECT_EQ ((int) lastReply()["extra"], 7); // the request comes back with the items added

    auto* speaker = place (".speaker", "{}", "speaker");
    deliver (*speaker, "sendToPlugin", R"("event":"get_item")");
    const auto speakers = itemsOf (lastReply());
    ASSERT_EQ (speakers.size(), 16u);
    EXPECT_EQ (speakers.front(), (std::pair<juce::String, int> { "L", 2 })); // in two groups, listed once
    EXPECT_EQ (speakers.back(), (std::pair<juce::String, int> { "RTR", 17 }));
    deliver (*speaker, "sendToPlugin", R"("event":"get_action")");
    EXPECT_EQ (itemsOf (lastReply()), (Items { { "Mute", 1 }, { "Solo", 2 } }));

    auto* group = place (".group", "{}", "group");
    deliver (*group, "sendToPlugin", R"("event":"get_item")");
    EXPECT_EQ (itemsOf (lastReply()), (Items { { "HEIGHTS", 1 }, { "SIDES", 2 }, { "FRONTS", 3 }, { "SUBS", 4 }, { "STEREO", 5 } }));

    auto* source = place (".input-source", "{}", "source");
    deliver (*source, "sendToPlugin", R"("event":"get_item")");
    EXPECT_EQ (itemsOf (lastReply()), (Items { { "USB", 1 }, { "ADAT", 2 }, { "DANTE", 3 }, { "Mixer - Main", 4 }, { "Mixer - Cue A", 5 }, { "Mixer - Cue B", 6 } }));

    auto* profile = place (".profile", "{}", "profile");
    deliver (*profile, "sendToPlugin", R"("event":"get_profile")");
    EXPECT_EQ (itemsOf (lastReply()), (Items { { "STUDIO A", 1 }, { "MIX ROOM", 2 }, { "ATMOS 7.1.4", 3 } }));

    // Another request, or one whose event is no text, comes back unchanged; the plain keys answer nothing.
    deliver (*profile, "sendToPlugin", R"("event":"get_item")");
    EXPECT_FALSE (lastReply().hasProperty ("items"));
    deliver (*profile, "sendToPlugin", R"("event":3)");
    EXPECT_EQ ((int) lastReply()["event"], 3);

    const auto replies = host.count ("sendToPropertyInspector");
    auto* dim = place (".dim", "{}", "dim");
    deliver (*dim, "sendToPlugin", R"("event":"get_item")");
    EXPECT_EQ (host.count ("sendToPropertyInspector"), replies);
}

TEST_F (ActionFixture, ProfileKeysLightTheActiveSlotAndFollowTheDevice)
{
    auto* first = place (".profile", R"({"profile":"3"})", "a");
    place (".profile", R"({"profile":"3"})", "b");
    place (".profile", R"({"profile":"1"})", "c");
    EXPECT_EQ (statesOf ("c").back(), 1);
    EXPECT_EQ (statesOf ("a").back(), 0);
    auto current = findParameterBelow (profiles, "CurProfile");

    press (*first);
    EXPECT_EQ (statesOf ("a").back(), 1);
    EXPECT_EQ (statesOf ("b").back(), 1);
    EXPECT_EQ (statesOf ("c").back(), 0);
    EXPECT_EQ ((int) current["value"], 2);

    // The device switches by itself (or refuses the recall and sends back what it holds).
    current.setProperty ("value", 0, nullptr);
    EXPECT_EQ (statesOf ("a").back(), 0);
    EXPECT_EQ (statesOf ("b").back(), 0);
    EXPECT_EQ (statesOf ("c").back(), 1);

    // Renaming redraws every profile key: two pictures each.
    const auto before = host.count ("setImage");
    findParameterBelow (profiles.getChild (3), "name").setProperty ("value", "STUDIO B", nullptr);
    EXPECT_EQ (host.count ("setImage"), before + 6);
}

TEST_F (ActionFixture, AProfileKeyForAnEmptySlotGoesDarkAgainAfterItsPress)
{
    auto* empty = place (".profile", R"({"profile":"4"})", "empty");
    const auto current = findParameterBelow (profiles, "CurProfile");
    EXPECT_EQ (host.count ("setImage"), 0); // no profile, no picture

    deliver (*empty, "keyDown");
    EXPECT_EQ (statesOf ("empty").back(), 1); // the press lights it at once
    deliver (*empty, "keyUp");
    flush (*empty);
    EXPECT_EQ (statesOf ("empty").back(), 0);
    EXPECT_EQ ((int) current["value"], 0);
    ASSERT_EQ (host.count ("showAlert"), 1) << "the press did nothing and said nothing";
    EXPECT_EQ (host.sent ("showAlert")[0]["context"].toString(), "empty");

    // A profile that turns invalid makes its keys unavailable.
    place (".profile", R"({"profile":"2"})", "second");
    findParameterBelow (profiles.getChild (4), "profileValid").setProperty ("value", 0, nullptr);
    EXPECT_EQ (host.sent ("setImage").back()["context"].toString(), "second");
    EXPECT_EQ (host.sent ("setImage").back()["payload"]["image"].toString(), "imgs/key_icons/unavailable");
}

TEST_F (ActionFixture, AKeySendsItsStateOnceAsItAppearsAndEachStateAtMostOnceInEachHalfOfAPress)
{
    // The key up sends the state again: a host that flips two-state keys by itself has just changed it.
    const std::pair<const char*, const char*> keys[] = {
        { ".dim", "{}" },
        { ".mute", R"({"item":"18"})" },
        { ".speaker", R"({"item":"1","action":"1"})" },
        { ".profile", R"({"profile":"1"})" },   // the active slot
        { ".profile", R"({"profile":"3"})" },
        { ".profile", R"({"profile":"4"})" },   // an empty slot
    };

    int placed = 0;

    for (const auto& [suffix, settings] : keys)
    {
        SCOPED_TRACE (juce::String (suffix) + " " + settings);
        const auto context = "key" + juce::String (++placed);
        host.clear();
        auto* action = place (suffix, settings, context);
        ASSERT_NE (action, nullptr);
        EXPECT_EQ (statesOf (context).size(), 1u) << "as it appears";

        for (const auto* half : { "keyDown", "keyUp" })
        {
            host.clear();
            deliver (*action, half);
            flush (*action);
            // The empty slot's key is lit by the press and dark again at once: each state once at most.
            const auto states = statesOf (context);
            EXPECT_EQ (std::set<int> (states.begin(), states.end()).size(), states.size()) << half << ": " << ::testing::PrintToString (states);
        }
    }
}

TEST_F (ActionFixture, AVolumeKeyOnTheKeypadIsSentNoDialFeedback)
{
    for (const auto* step : { "1", "-1" })
    {
        host.clear();
        auto* action = place (".volume", R"({"item":"18","step":")" + juce::String (step) + "\"}", "key" + juce::String (step));
        press (*action);
        findChildParameter (output (17), "Mute").setProperty ("value", 1, nullptr);
        findChildParameter (output (17), "Mute").setProperty ("value", 0, nullptr);
        EXPECT_EQ (host.count ("setFeedback"), 0) << step;
        EXPECT_GT (host.count ("setImage"), 0) << step;
    }
}
