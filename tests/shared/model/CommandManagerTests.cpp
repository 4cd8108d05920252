/*
 * Exercises the command manager, which files handlers under a device key and a command id and
 * lists each registration in the CMDs child of the tree it was given. Messages take one of two
 * paths: receive is the way in for peers and checks the sender of ids 9, 11 and 13, while
 * executeCommand is the server's own way and skips that check. The recording handlers of the
 * fixture write their name and the payload to calls, which the tests compare with what should have
 * run.
 */
#include "shared/model/devices/CommandManager.h"
#include "shared/model/devices/Device.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
    using Message = shared::CommandManager::Message;

    // The default sender is the address the fixture accepts as this machine. connectionId keeps
    // its default, so a test that needs a certain connection sets it afterwards.
    Message command (int key, int id, const juce::String& from = "127.0.0.1")
    {
        Message m;
        m.deviceKey = key;
        m.commandId = id;
        m.payload = juce::Array<juce::var> { "arg" };
        m.address = from;
        return m;
    }

    /** A payload as JSON, bytes as "<n bytes>". */
    juce::String describe (const juce::var& payload)
    {
        if (const auto* block = payload.getBinaryData())
            return "<" + juce::String ((int) block->getSize()) + " bytes>";

        // A filled array is walked element by element so that bytes inside it are described too,
        // as in [<2 bytes>]. An empty one falls through to the JSON below and gives [].
        if (const auto* elements = payload.getArray(); elements != nullptr && ! elements->isEmpty())
        {
            juce::StringArray parts;

            for (const auto& element : *elements)
                parts.add (describe (element));

            return "[" + parts.joinIntoString (", ") + "]";
        }

        return juce::JSON::toString (payload, true);
    }

    struct CommandManagerTest : public ::testing::Test
    {
        // Must be declared before manager, which takes its handler out of the map when it is
        // destroyed. Members go in reverse order, so the map is still there at that moment.
        maronel::network::MessageClientMap map;
        // A fixed answer in place of a real address check, so the results do not depend on the
        // network setup of the machine running the tests.
        shared::CommandManager manager { map, [] (const juce::String& a) { return a == "127.0.0.1"; } };
        juce::StringArray calls;

        // The handler keeps a pointer to the fixture but its own copy of the name, so it may run
        // only while the fixture exists.
        shared::CommandManager::Handler record (const juce::String& name)
        {
            return [this, name] (Message& m) { calls.add (name + " " + describe (m.payload)); };
        }
    };
}

TEST_F (CommandManagerTest, ListsTheCommandsOfATreeWithoutAKeyUnderTheApplicationKey)
{
    juce::ValueTree devices ("Devices");
    manager.addCommand (devices, 11, "Quit", record ("quit"));
    manager.addCommand (devices, 9, "Import Tavra Profile", [] (Message&) {});

    const auto cmds = devices.getChildWithName ("CMDs");
    ASSERT_EQ (devices.getNumChildren(), 1);
    ASSERT_EQ (cmds.getNumChildren(), 2);
    EXPECT_EQ ((int) cmds.getChild (0)["value"], 11);
    EXPECT_EQ (cmds.getChild (0)["name"].toString(), "Quit");
    EXPECT_EQ ((int) cmds.getChild (1)["value"], 9);
    // devices has no key property, so its commands are filed under -1.
    EXPECT_TRUE (manager.hasCommand (-1, 11));
    EXPECT_TRUE (manager.hasCommand (-1, 9));

    auto quit = command (-1, 11);
    manager.executeCommand (quit);
    EXPECT_EQ (calls, juce::StringArray ({ "quit [\"arg\"]" }));
}

TEST_F (CommandManagerTest, RegisteringAnIdAgainReplacesTheHandlerAndListsItTwice)
{
    shared::Device device;
    device.tree.setProperty ("key", 7, nullptr);
    manager.addCommand (device, 4, "Save Profile", record ("first"));
    manager.addCommand (device, 4, "Save Profile", record ("second"));

    auto save = command (7, 4);
    manager.executeCommand (save);
    EXPECT_EQ (calls, juce::StringArray ({ "second [\"arg\"]" }));

    // The list is appended to even for a known id, so its length is the number of addCommand
    // calls, not of distinct commands.
    const auto cmds = device.tree.getChildWithName ("CMDs");
    ASSERT_EQ (cmds.getNumChildren(), 2);
    EXPECT_EQ ((int) cmds.getChild (1)["value"], 4);
}

TEST_F (CommandManagerTest, UnknownKeysAreIgnoredAndUnknownIdsThrowOnlyOnTheLocalPath)
{
    juce::ValueTree device ("Device", { { "key", 3 } });
    manager.addCommand (device, 2, "New Profile", record ("new"));

    auto unknownKey = command (99, 2);
    EXPECT_NO_THROW (manager.executeCommand (unknownKey));

    // Key 3 exists but has no handler for id 5, and calling an empty std::function throws
    // std::bad_function_call. For receive the id comes from a peer, so nothing may be thrown
    // there.
    auto unknownId = command (3, 5);
    EXPECT_THROW (manager.executeCommand (unknownId), std::bad_function_call);
    EXPECT_NO_THROW (manager.receive (unknownId));

    manager.receive (command (3, 2));
    EXPECT_EQ (calls, juce::StringArray ({ "new [\"arg\"]" }));
}

TEST_F (CommandManagerTest, CommandsThatReachOutsideTheDeviceRunOnlyForAPeerOnThisMachine)
{
    juce::ValueTree device ("Device", { { "key", 0 } });

    for (int id = 0; id <= 13; ++id)
        manager.addCommand (device, id, "c" + juce::String (id), record (juce::String (id)));

    // The fixture does not accept this sender as this machine, so just the ids that need no check
    // get through: 0 to 8, 10 and 12, eleven of the fourteen.
    for (int id = 0; id <= 13; ++id)
        manager.receive (command (0, id, "192.0.2.7"));

    juce::StringArray expected;

    for (int id = 0; id <= 13; ++id)
        if (id != 9 && id != 11 && id != 13)
            expected.add (juce::String (id) + " [\"arg\"]");

    EXPECT_EQ (calls, expected);

    calls.clear();
    manager.receive (command (0, 11, "127.0.0.1"));
    auto local = command (0, 13, "192.0.2.7");
    manager.executeCommand (local); // the server's own code is not a peer
    EXPECT_EQ (calls, juce::StringArray ({ "11 [\"arg\"]", "13 [\"arg\"]" }));
}

TEST_F (CommandManagerTest, ASenderCheckDecidesTheCommandsThatReachOutsideTheDeviceWhateverTheAddress)
{
    juce::ValueTree device ("Device", { { "key", 0 } });

    for (const int id : { 2, 9, 11, 13 })
        manager.addCommand (device, id, "c" + juce::String (id), record (juce::String (id)));

    // Another user's client on this machine: its address is this machine's, its connection is not this user's.
    manager.setSenderCheck ([] (const Message& m) { return m.connectionId == 7; });
    // Has to exist before the messages are sent, or the refusals would be logged without being
    // captured.
    tavra::test::LogCapture log;

    for (const int id : { 2, 9, 11, 13 })
        manager.receive (command (0, id, "127.0.0.1"));

    // The address alone would let all four run, but the sender check decides instead, and these
    // messages do not come from connection 7. Id 2 runs because it is not one of the checked
    // commands.
    EXPECT_EQ (calls, juce::StringArray ({ "2 [\"arg\"]" }));
    EXPECT_EQ (log.countStartingWith ("Command 11 from 127.0.0.1 refused: only this user's clients on this machine may send it"), 1);

    calls.clear();
    auto own = command (0, 11, "127.0.0.1");
    // The address stays the same, so the connection alone turns the refusal into a run.
    own.connectionId = 7;
    manager.receive (own);
    EXPECT_EQ (calls, juce::StringArray ({ "11 [\"arg\"]" }));
}

TEST_F (CommandManagerTest, ACommandRefusedAgainAndAgainIsLoggedOnceAndCounted)
{
    juce::ValueTree devices ("Devices");
    manager.addCommand (devices, 11, "Quit", record ("11"));
    manager.setSenderCheck ([] (const Message&) { return false; });
    tavra::test::LogCapture log;

    for (int i = 0; i < 1000; ++i)
        manager.receive (command (-1, 11, "127.0.0.1"));

    EXPECT_TRUE (calls.isEmpty());
    EXPECT_EQ (log.countStartingWith ("Command 11 from 127.0.0.1 refused"), 1);
    // A thousand refusals may leave two lines at most, the refusal itself and room for one more.
    EXPECT_LE (log.getLines().size(), 2);
}

// Peers written to the command table send no payload for 10, 11 and 13, a bare name for 0 and 1 and the
// bare bytes for 8; peers of an older release wrap every payload in an array. Each handler gets it as sent.
TEST_F (CommandManagerTest, EveryCommandReachesItsHandlerInEachFormAPeerMaySendIt)
{
    juce::ValueTree devices ("Devices");
    juce::ValueTree device ("Device", { { "key", 0 } });
    manager.addCommand (devices, 11, "Quit", record ("11"));

    for (const int id : { 0, 1, 2, 8, 9, 10, 13 })
        manager.addCommand (device, id, "c" + juce::String (id), record (juce::String (id)));

    struct Case { int key; int id; juce::var payload; const char* recorded; };
    const juce::var array (juce::Array<juce::var> { "MIX" });
    const juce::var bytes (juce::MemoryBlock ("ab", 2));
    // A void payload is recorded as null and an empty array as [], so the table shows that neither
    // is turned into the other on the way to the handler.
    const Case cases[] {
        { -1, 11, {}, "11 null" },
        { -1, 11, juce::Array<juce::var>(), "11 []" },
        { -1, 11, 0, "11 0" },
        { 0, 10, {}, "10 null" },
        { 0, 10, juce::Array<juce::var> { 0 }, "10 [0]" },
        { 0, 13, {}, "13 null" },
        { 0, 13, juce::Array<juce::var>(), "13 []" },
        { 0, 0, "MIX", "0 \"MIX\"" },
        { 0, 0, array, "0 [\"MIX\"]" },
        { 0, 1, "MIX", "1 \"MIX\"" },
        { 0, 1, array, "1 [\"MIX\"]" },
        { 0, 8, bytes, "8 <2 bytes>" },
        { 0, 8, juce::Array<juce::var> { bytes }, "8 [<2 bytes>]" },
        { 0, 2, array, "2 [\"MIX\"]" },
        { 0, 2, "MIX", "2 \"MIX\"" },   // the profile handlers ignore what is not an array themselves
        { 0, 9, juce::Array<juce::var> { "MIX", "/tmp/a.tpf", -1 }, "9 [\"MIX\", \"/tmp/a.tpf\", -1]" },
    };

    tavra::test::LogCapture log;

    for (const auto& c : cases)
    {
        calls.clear();
        auto message = command (c.key, c.id);
        message.payload = c.payload;
        manager.receive (message);
        // calls was cleared for this case, so a handler that ran twice would show as two entries
        // joined by a bar, and one that never ran as an empty text.
        EXPECT_EQ (calls.joinIntoString ("|"), c.recorded);
    }

    // Refusals are logged with this prefix. The default sender counts as this machine, so even 9,
    // 11 and 13 must leave no such line.
    EXPECT_EQ (log.countStartingWith ("Command "), 0) << log.getLines().joinIntoString ("\n");
}

TEST_F (CommandManagerTest, ForgottenKeysRunNothingAndTheMapLosesTheHandlerWithTheManager)
{
    juce::ValueTree device ("Device", { { "key", 5 } });
    manager.addCommand (device, 10, "Reboot Device", record ("reboot"));
    manager.removeCommands (5);
    auto reboot = command (5, 10);
    // After the removal the key counts as unknown and is ignored. Had the key stayed with just its
    // handlers gone, this call would throw std::bad_function_call as for an unknown id.
    EXPECT_NO_THROW (manager.executeCommand (reboot));
    EXPECT_TRUE (calls.isEmpty());

    maronel::network::MessageClientMap other;
    {
        // The manager enters its handler in the map on construction and takes it out on
        // destruction. Otherwise the map, which lives longer here, would keep a handler for an
        // object that no longer exists.
        shared::CommandManager scoped (other);
        EXPECT_TRUE (other.hasHandler (106));
    }
    EXPECT_FALSE (other.hasHandler (106));
}

TEST (CommandManager, KnowsTheLoopbackAddressAsThisMachineAndNoOtherText)
{
    EXPECT_TRUE (shared::CommandManager::isAddressOfThisMachine ("127.0.0.1"));
    EXPECT_FALSE (shared::CommandManager::isAddressOfThisMachine ("192.0.2.7"));
    // A sender without an address counts as foreign, so it does not pass for this machine.
    EXPECT_FALSE (shared::CommandManager::isAddressOfThisMachine (""));
}
