/*
 * Drives the profile manager against the fake device along its three paths: commands that a client
 * sends, tree values that a client sets, and changes the device reports. Tests preset the fake,
 * call build() and then act, because the model reads the device while it is being constructed. A
 * command the device accepts also clears profileMgrDone in the tree and on the device, and a later
 * device report can set it again. The last tests cover ProfileSelectionHold, which is given just
 * the Profiles node and uses it to hold back a selection or to read the current one.
 */
#include "device_server/models/tavra_mini/TavraMiniProfileManager.h"
#include "shared/network/dispatch/MessageClientMap.h"
#include "tests/device_server/models/tavra_mini/MiniModelFixture.h"
#include "tests/support/LocalCommand.h"

#include <memory>

using namespace tavra::test;

namespace
{
    struct MiniProfiles : public MiniModelFixture
    {
        // Kept apart from the constructor so that a test can first preset the device.
        // Construction's own writes and log lines are dropped; model is null until this has run.
        void build()
        {
            model = std::make_unique<TavraMiniProfileManager> (controls, state, deviceNode, service, &commands, &synchroniser);
            clearWrites();
            log.clear();
        }

        juce::ValueTree profiles() const     { return state.getChildWithName ("Profiles"); }
        // Looked up by index, not position, since four manager parameters precede the slots: slot
        // 3 is child 7.
        juce::ValueTree slot (int s) const   { return profiles().getChildWithProperty ("index", s); }

        /** A command as a client on this machine sends it. */
        void run (int commandId, const juce::var& payload)
        {
            commands.receive (makeLocalCommand (1, commandId, payload));
        }

        static juce::var array (std::initializer_list<juce::var> elements) { return juce::Array<juce::var> (elements); }

        // Text as the device is sent it: the bytes and one terminating zero, so "COPY" makes five
        // bytes.
        static Bytes textField (const std::string& text)
        {
            Bytes bytes (text.begin(), text.end());
            bytes.push_back (0);
            return bytes;
        }

        // The key is { type, instance, parameter id }, so the slot sits in the middle; writeOf()
        // takes it last.
        void setDeviceName (int s, const std::string& name) { mini.setText ({ 6, (std::uint8_t) s, 0 }, name); }

        juce::ValueTree deviceNode { "Device", { { "key", 1 } } };
        maronel::network::MessageClientMap messageMap;
        shared::CommandManager commands { messageMap, [] (const juce::String&) { return true; } };
        std::unique_ptr<TavraMiniProfileManager> model;
    };
}

TEST_F (MiniProfiles, PublishesTheManagerAnd32SlotsReadFromTheDevice)
{
    // These must be set before build(), as no change is reported to the model afterwards. Trim is
    // read in 1/256 steps: -768 / 256 = -3.0.
    setDeviceName (3, "LIVE ROOM");
    mini.parameters[{ 6, 3, 3 }] = { 1 };
    mini.parameters[{ 6, 3, 1 }] = { 7 };
    mini.parameters[{ 7, 0, 2 }] = le32 (-768);
    build();

    const auto node = profiles();
    ASSERT_EQ (node.getNumChildren(), 4 + 32);
    EXPECT_EQ (node.getChild (0)["name"].toString() + " " + node.getChild (1)["name"].toString() + " "
                   + node.getChild (2)["name"].toString() + " " + node.getChild (3)["name"].toString(),
               "unsavedChanges CurProfile Trim profileMgrDone");

    for (int s = 0; s < 32; ++s)
    {
        const auto profile = node.getChild (4 + s);
        EXPECT_EQ ((int) profile["index"], s);
        EXPECT_EQ (profile.getChild (0)["name"].toString() + " " + profile.getChild (1)["name"].toString() + " "
                       + profile.getChild (2)["name"].toString() + " " + profile.getChild (3)["name"].toString(),
                   "name profileIndex profileValid sndIdProf");
    }

    EXPECT_EQ (param (slot (3), "name")["value"].toString(), "LIVE ROOM");
    EXPECT_EQ ((int) param (slot (3), "profileValid")["value"], 1);
    EXPECT_EQ ((int) param (slot (3), "profileIndex")["value"], 7);
    EXPECT_FLOAT_EQ ((float) param (node, "Trim")["value"], -3.0f);
    EXPECT_EQ ((int) param (node, "profileMgrDone")["value"], 1);

    juce::StringArray ids;

    for (const auto& command : deviceNode.getChildWithName ("CMDs"))
        ids.add (command["value"].toString() + " " + command["name"].toString());

    EXPECT_EQ (ids, juce::StringArray ({ "2 New Profile", "3 New SoundID Profile", "4 Save Profile", "6 Delete Profile",
                                         "7 Duplicate Profile", "5 Save To A New Profile" }));
    EXPECT_TRUE (mini.writes.empty());
}

TEST_F (MiniProfiles, SendsEachCommandToItsDeviceCommandAndClearsTheReadyState)
{
    build();

    // code and sent are what the device gets: its own command number, which need not equal the
    // client's id (Save Profile is 4 here and 1 there), and the argument bytes.
    struct Case
    {
        int id;
        juce::var payload;
        std::uint16_t code;
        Bytes sent;
        const char* logLine;
    };

    // Names are upper-cased before they are sent and logged. A slot goes out as one byte, so 300
    // is sent as 300 - 256 = 44 while the log line shows 300; Save Profile takes no argument and
    // sends four zero bytes.
    const Case cases[] {
        { 2, array ({ "Live Room" }),  0, textField ("LIVE ROOM"), "New Profile named: LIVE ROOM" },
        { 3, array ({ "Mix A" }),      4, textField ("MIX A"),     "New SoundID Profile named: MIX A" },
        { 4, array ({}),               1, { 0, 0, 0, 0 },          "Save Current Profile" },
        { 6, array ({ 300 }),          2, { 44 },                  "Delete Profile slot: 300" },
        { 7, array ({ 5 }),            3, { 5 },                   "Duplicate Profile slot:5" },
        { 5, array ({ "Copy" }),       5, textField ("COPY"),      "New Profile named: COPY" },
    };

    for (const auto& c : cases)
    {
        // The manager must be ready again for each case, because a case leaves it at 0 and
        // clearing it a second time writes nothing. The entry is filled first since
        // deviceReports() fails on an empty one.
        mini.parameters[{ 7, 0, 4 }] = { 1 };
        deviceReports (7, 4, 0, { 1 });
        ASSERT_EQ ((int) param (profiles(), "profileMgrDone")["value"], 1);
        mini.commands.clear();
        clearWrites();
        log.clear();

        run (c.id, c.payload);

        ASSERT_EQ (mini.commands.size(), 1u) << c.id;
        EXPECT_EQ (mini.commands[0].first, c.code) << c.id;
        EXPECT_EQ (mini.commands[0].second, c.sent) << c.id;
        // The command's line comes first: ready is cleared only once the command has gone out.
        EXPECT_EQ (log.getLines(), juce::StringArray ({ c.logLine, "Set PM_READY: 0" })) << c.id;
        EXPECT_EQ (mini.writes, std::vector<Write> { writeOf (7, 4, 0, le32 (0)) }) << c.id;
        EXPECT_EQ ((int) param (profiles(), "profileMgrDone")["value"], 0);
    }

    // Already not ready: nothing more is written.
    clearWrites();
    run (4, array ({}));
    EXPECT_TRUE (mini.writes.empty());
}

TEST_F (MiniProfiles, CutsNamesToTheDevicesFieldOnACharacterBoundary)
{
    build();

    // 30 letters and a two-byte character: 32 bytes, so the character goes.
    const auto longName = juce::String::repeatedString ("A", 30) + juce::String::fromUTF8 ("\xc3\x89") + "XYZ";
    // With its terminating zero a name has 32 bytes, leaving 31 for text. The 30 letters fit, the
    // two-byte character would need byte 32, and cutting it in half would leave broken UTF-8, so
    // 30 letters and the zero remain.
    run (2, array ({ longName }));
    run (3, array ({ longName }));
    clientSets (param (slot (4), "name"), longName);

    ASSERT_EQ (mini.commands.size(), 2u);
    EXPECT_EQ (mini.commands[0].second, textField (std::string (30, 'A')));
    EXPECT_EQ (mini.commands[1].second, textField (std::string (30, 'A')));
    EXPECT_EQ (mini.parameter ({ 6, 4, 0 }), textField (std::string (30, 'A')));
}

TEST_F (MiniProfiles, CommandsWithoutTheirArgumentSendNothing)
{
    build();

    run (2, array ({}));
    run (3, array ({}));
    run (5, array ({}));
    run (6, array ({}));
    run (7, array ({ juce::var() }));

    // What is not an array counts as missing, from a client as from the server's own code.
    for (const auto& [command, payload] : std::initializer_list<std::pair<int, juce::var>> { { 4, "not an array" }, { 5, "NAME" }, { 6, 1 }, { 7, "1" } })
        run (command, payload);

    auto plainText = makeLocalCommand (1, 4, "not an array");
    commands.executeCommand (plainText);

    EXPECT_TRUE (mini.commands.empty());
    EXPECT_TRUE (mini.writes.empty());
    // Only the commands with ids 2 and 3 log a missing name; the others here stay silent.
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "Error: NewProfileHandler called without a profile name",
                                                    "Error: newSoundIdProfileHandler called without a profile name" }));
}

TEST_F (MiniProfiles, WritesClientValuesAndLogsThem)
{
    build();

    clientSets (param (profiles(), "profileMgrDone"), 2);
    clientSets (param (profiles(), "CurProfile"), 4);
    clientSets (param (profiles(), "Trim"), -2.5);
    clientSets (param (slot (3), "name"), "my mix");
    clientSets (param (slot (3), "profileIndex"), 9);

    // Trim is sent as -2.5 * 256 = -640 and, unlike the other four values, leaves no log line.
    EXPECT_EQ (mini.writes, (std::vector<Write> { writeOf (7, 4, 0, le32 (2)), writeOf (7, 0, 0, le32 (4)),
                                                  writeOf (7, 2, 0, le32 (-640)), writeOf (6, 0, 3, textField ("MY MIX")),
                                                  writeOf (6, 1, 3, le32 (9)) }));
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "Set PM_READY: 2", "Set Active Profile slot: 4", "Set Profile slot 3 Name: MY MIX",
                                                    "Set Profile slot 3 Position: 9" }));
}

TEST_F (MiniProfiles, FollowsTheDeviceAndKeepsValuesWhenAReadFails)
{
    build();

    // The longest name that fits with its zero, 31 bytes. Its change is queued ahead of the one
    // deviceReports() adds, so a single tick handles both.
    mini.setText ({ 6, 2, 0 }, std::string (31, 'B'));
    mini.queueChange (6, 0, 2);
    deviceReports (6, 3, 2, { 1 });
    EXPECT_EQ (param (slot (2), "name")["value"].toString(), juce::String::repeatedString ("B", 31));
    EXPECT_EQ ((int) param (slot (2), "profileValid")["value"], 1);
    EXPECT_TRUE (log.contains ("Profile slot 2 name: " + juce::String::repeatedString ("B", 31)));
    EXPECT_TRUE (log.contains ("Profile slot 2 valid: 1"));

    deviceReports (7, 0, 0, { 0xFF });
    EXPECT_EQ ((int) param (profiles(), "CurProfile")["value"], -1) << "no active profile";

    deviceReports (7, 4, 0, { 2 });
    EXPECT_TRUE (log.contains ("Profile Manager ready: 2"));
    EXPECT_EQ ((int) param (profiles(), "profileMgrDone")["value"], 2);

    mini.failingParameterReads = true;
    // Two queued changes mean two failed reads, hence two errors; both tree values stay as they
    // were.
    mini.queueChange (6, 0, 2);
    deviceReports (7, 3, 0, { 1 });
    EXPECT_EQ (param (slot (2), "name")["value"].toString(), juce::String::repeatedString ("B", 31));
    EXPECT_EQ ((int) param (profiles(), "unsavedChanges")["value"], 0);
    EXPECT_EQ (errors.size(), 2u);
    EXPECT_TRUE (mini.writes.empty());
}

TEST_F (MiniProfiles, CommandsLeftAfterTheModelDoNothing)
{
    build();
    // The command manager lives on, so clients can still send ids whose model is gone.
    model.reset();

    run (4, array ({}));
    run (2, array ({ "X" }));
    EXPECT_TRUE (mini.commands.empty());
}

TEST_F (MiniProfiles, ACommandTheDeviceRefusesIsToldByNameAndLeavesTheManagerReady)
{
    struct Heard : shared::RefusalListener
    {
        void changeRefused (const Refusal& r) override { names.add (r.name); }
        juce::StringArray names;
    } heard;

    controls.setRefusalListener (&heard);
    build();
    mini.parameters[{ 7, 0, 4 }] = { 1 };
    deviceReports (7, 4, 0, { 1 });
    ASSERT_EQ ((int) param (profiles(), "profileMgrDone")["value"], 1);
    clearWrites();

    // Makes the device refuse the command itself. profileMgrDone has to stay 1: nothing started,
    // so a 0 would have no finishing report to end it.
    mini.failing = true;
    run (6, array ({ 3 }));

    EXPECT_EQ (heard.names, juce::StringArray ("Delete Profile"));
    EXPECT_EQ (errors.size(), 1u);
    EXPECT_EQ ((int) param (profiles(), "profileMgrDone")["value"], 1) << "nothing started on the device";
    EXPECT_TRUE (mini.writes.empty());

    mini.failing = false;
    run (6, array ({ 3 }));
    EXPECT_EQ (mini.commands.size(), 1u);
    EXPECT_EQ ((int) param (profiles(), "profileMgrDone")["value"], 0);
    EXPECT_EQ (heard.names.size(), 1);
}

TEST_F (MiniProfiles, ASelectionWhileAnImportHoldsItWaitsForTheReleaseAndTheLastOneIsSent)
{
    build();
    deviceReports (7, 0, 0, { 3 });   // the import's slot
    mini.writes.clear();

    ProfileSelectionHold::hold (profiles());
    // Neither value reaches the device, and the tree still shows 3 afterwards. The hold remembers
    // the latest choice, so release() sends 5 and the 0 is dropped.
    clientSets (param (profiles(), "CurProfile"), 0);
    clientSets (param (profiles(), "CurProfile"), 5);
    EXPECT_TRUE (mini.writes.empty()) << "a selection reached the device while the import held it";
    EXPECT_EQ ((int) param (profiles(), "CurProfile")["value"], 3) << "the tree left the device's slot";

    ProfileSelectionHold::release (profiles());
    EXPECT_EQ (mini.writes, (std::vector<Write> { writeOf (7, 0, 0, le32 (5)) }));
}

TEST_F (MiniProfiles, TheSelectionAnImportChecksIsReadFromTheDeviceAndTheTreeTakesIt)
{
    build();
    deviceReports (7, 0, 0, { 3 });
    ASSERT_TRUE (ProfileSelectionHold::readsDevice (profiles()));

    // The front panel went to slot 4, with changes unsaved; its change record has not been read.
    mini.parameters[{ 7, 0, 0 }] = { 4 };
    // Put straight into the fake with no queueChange(), so only a direct read can find them.
    mini.parameters[{ 7, 0, 3 }] = { 1 };
    // Besides returning both values, the read updates CurProfile in the tree, and that update must
    // not be sent back as if a client had selected the slot.
    const auto read = ProfileSelectionHold::readFromDevice (profiles());
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->slot, 4);
    EXPECT_TRUE (read->unsavedChanges);
    EXPECT_EQ ((int) param (profiles(), "CurProfile")["value"], 4);
    EXPECT_TRUE (mini.writes.empty()) << "a read wrote to the device";

    // No slot selected is -1; a read the device does not answer is no answer.
    mini.parameters[{ 7, 0, 0 }] = { 0xFF };
    EXPECT_EQ (ProfileSelectionHold::readFromDevice (profiles())->slot, -1);
    mini.failingParameterReads = true;
    EXPECT_FALSE (ProfileSelectionHold::readFromDevice (profiles()).has_value());

    model.reset();
    EXPECT_FALSE (ProfileSelectionHold::readsDevice (profiles()));
}
