/*
 * Runs one SoundIdManager between two live peers and checks what each is told: a fake SoundID
 * Reference on one side, a control program on the other. A profile sent by the peer is first
 * accepted with statusOk, then put to the control program as a question. The answer leads to
 * profile command 3, the device's reports lead to command 4, and a last reply carries the outcome.
 * No real device is there, so the tests write its reports into the fixture's tree themselves.
 * Replies are read in order through nextReply(), whose counter also serves to prove that nothing
 * more was sent, so a test has to read each reply it causes.
 */
#include "device_server/soundid/SoundIdManager.h"
#include "shared/model/profiles/ProfileCipher.h"
#include "tests/support/LogCapture.h"
#include "tests/support/control_app/FixtureQueries.h"
#include "tests/support/network/RawPeer.h"
#include "tests/support/soundid/FakeSoundIdReference.h"
#include "tests/support/soundid/NewProfileSlot.h"
#include "tests/support/soundid/RecordingControlClient.h"
#include "tests/support/soundid/SoundIdDocuments.h"

#include <gtest/gtest.h>

using namespace Maronel::TavraSoundId;
using namespace tavra::test;

namespace
{
    // Both channels of validDocument() use this same entry, so they differ only in name and in the
    // two numbers after it.
    const std::vector<double> flat { 1, 0, 0, 1, 0, 0 };

    // The 1.5 given to channel L is a marker: ImportsAProfileIntoTheSlotTheUserChoosesOnce looks
    // for it as the trim of output 1 once the profile data has been written.
    juce::String validDocument (const juce::String& name = "Studio")
    {
        return soundIdDocument (name, { SoundIdChannel { "L", 1.5, 2.0, { flat }, {} }, SoundIdChannel { "R", -0.5, 0.0, { flat }, {} } });
    }

    // Each call draws 32 new random bytes. The fixture keeps one result as its key, and a second
    // call serves as a wrong key, so this must not be turned into a constant.
    juce::MemoryBlock testKey()
    {
        // A MemoryBlock built from a size alone is not cleared, so the loop below has to fill
        // every byte.
        juce::MemoryBlock key (32);
        juce::Random random;

        for (size_t i = 0; i < key.getSize(); ++i)
            key[i] = (char) random.nextInt (256);

        return key;
    }

    // Takes any text, not just a valid document, so tests can also send profiles that must be
    // refused.
    ProfileMessage profileOf (const juce::String& text)
    {
        ProfileMessage message;
        message.text = text;
        return message;
    }

    /** The SoundID manager between a fake SoundID Reference and a device server's controller with the
        fixture TAVRA in its "Devices" tree (profile commands 3 and 4 recorded, its profile manager's
        reports scripted); a control program connects when a test asks for one.
    */
    struct SoundIdManagerTest : public PrivateNetworkTest
    {
        // Builds the chain in order of need: the server first, the command manager from its client
        // map, the manager attached to both, and the SoundID peer last.
        void SetUp() override
        {
            PrivateNetworkTest::SetUp();

            // A skip raised in the base SetUp() only returns from that function, so the rest must
            // be left out here.
            if (IsSkipped())
                return;

            // The service type is unique to the test, and the control clients are given the same
            // one, which is how they find this server and not that of another test running nearby.
            server = startServer ([this] (maronel::network::NetworkControllerConfig& config) { config.serviceType = serviceType; });
            commands = std::make_unique<shared::CommandManager> (server->getMessageClientMap());
            // The start callback counts its calls and returns false, meaning no control program
            // could be started. The second callback collects one verdict per encrypted profile,
            // true if it could be read.
            manager = std::make_unique<SoundIdManager> (soundIdController, SoundIdManager::Settings {
                key, [this] { ++starts; return false; }, [this] (bool valid) { verdicts.push_back (valid); }, makeUniqueServiceType ("_sid"),
                deviceTimeLimitMs, unattendedQuestionLimitMs });

            manager->attach (*server, devices, commands.get());
            // The device joins the tree after attach(), so the manager has to find it later than
            // at the moment of attaching.
            devices.appendChild (fixture.device, nullptr);

            // These handlers only record. Sending command 3 makes no slot and command 4 saves
            // nothing, so a test has to play the device with reportSlotMade() and report().
            for (int id : { shared::CommandManager::newSoundIdProfile, shared::CommandManager::saveProfile })
                commands->addCommand (fixture.device, id, "profile command", [this] (shared::CommandManager::Message& m)
                {
                    // Gives the id, a space and the payload as JSON on one line, for example 3
                    // ["ROOM ONE"]; the tests compare this text exactly.
                    executed.add (juce::String (m.commandId) + " " + juce::JSON::toString (m.payload, true));
                });

            ASSERT_TRUE (manager->startServer());
            ASSERT_TRUE (peer.connect (soundIdController.getPort()));
            // The peer's connect can succeed before the manager has listed the connection, so
            // messages are pumped until it has.
            ASSERT_TRUE (pumpMessagesUntil ([this] { return manager->getAcceptedConnections().size() == 1; }));
        }

        // Assigning to client destroys the earlier one only after the new one is built. A test
        // that wants the old program gone first must reset client and wait for the server to drop
        // its node.
        void connectControlProgram()
        {
            client = std::make_unique<RecordingControlClient> (serviceType);
            ASSERT_TRUE (client->waitUntilConnected());
            // Being connected on the client's side is not enough: the manager can ask only when
            // the server knows a node of this type.
            ASSERT_TRUE (pumpMessagesUntil ([this] { return server->getNodeStateManager().getFirstNodeOfType (maronel::network::NodeType::ControlClient) != nullptr; }));
        }

        /** A valid profile sent, accepted for import and asked about. */
        void sendProfileAndWaitForPrompt (const juce::String& name)
        {
            // The old size is the index of the next notice: with 2 notices so far, the wait is for
            // 3 and the check reads index 2.
            const auto noticesBefore = client->notices.size();
            ASSERT_TRUE (peer.send (profileOf (validDocument (name))));
            EXPECT_EQ (nextReply().status, statusOk);
            ASSERT_TRUE (client->waitForNotices ((size_t) noticesBefore + 1));
            EXPECT_EQ (client->notices[noticesBefore], "109 " + name);
        }

        /** SoundID Reference asks for the measurement mode: answered at once, and the control program asked. */
        void askForMeasurementAndWaitForTheQuestion()
        {
            ASSERT_TRUE (peer.send (MeasurementSetupMessage()));
            EXPECT_EQ (nextReply().status, statusOk);
            // Counts from the start of the client's list, so this helper is for a newly connected
            // control program; an earlier notice could satisfy the wait too soon.
            ASSERT_TRUE (client->waitForNotices (1));
        }

        /** A valid profile sent while another is asked about: the first ends as not imported, then the
            second is accepted and asked about.
        */
        void sendSecondProfile (const juce::String& name)
        {
            const auto noticesBefore = client->notices.size();
            ASSERT_TRUE (peer.send (profileOf (validDocument (name))));
            // One message brings two replies here, and both must be read, or later nextReply()
            // calls would lag one behind.
            EXPECT_EQ (nextReply().status, statusDeclined) << "the replaced question got no final status";
            EXPECT_EQ (nextReply().status, statusOk);
            ASSERT_TRUE (client->waitForNotices ((size_t) noticesBefore + 1));
            EXPECT_EQ (client->notices[noticesBefore], "109 " + name);
        }

        // Reads replies one at a time in order of arrival. With replies at 2 it waits for a third,
        // returns index 2 and leaves the counter at 3. The counter moves on even when the wait
        // fails.
        FakeSoundIdReference::Reply nextReply()
        {
            const auto count = replies++;
            EXPECT_TRUE (peer.waitForReplies (count + 1));
            const auto all = peer.getReplies();
            // After a failed wait the index may lie past the end; a default Reply keeps the test
            // running to its own expectations.
            return count < all.size() ? all[count] : FakeSoundIdReference::Reply {};
        }

        // The device's side of an import: after the new slot is reported with 2, a report of 1
        // makes the manager send command 4, and the next 2 ends the import as done.
        void report (int value)     { setValue (fixture.state.getChildWithName ("Profiles"), "profileMgrDone", value); }

        /** The device makes the new slot that command 3 asked for and reports it done. */
        void reportSlotMade()
        {
            makeNewProfileSlot (fixture.state.getChildWithName ("Profiles"));
            report (2);
        }

        // Both limits are read once, when SetUp() builds the manager, so a derived fixture must
        // set them in its constructor.
        int deviceTimeLimitMs = SoundIdProfileImportHandler::defaultDeviceTimeLimitMs;
        int unattendedQuestionLimitMs = 120000;
        const juce::String serviceType = makeUniqueServiceType();
        const juce::MemoryBlock key = testKey();
        FixtureDevice fixture = loadFixtureDevice();
        juce::ValueTree devices { "Devices" };
        // Members are destroyed from last to first, so the manager goes before soundIdController,
        // commands, server and devices, all of which it was given. Keep it declared after them.
        std::unique_ptr<maronel::network::NetworkController> server;
        std::unique_ptr<shared::CommandManager> commands;
        NetworkController soundIdController;
        std::unique_ptr<SoundIdManager> manager;
        FakeSoundIdReference peer;
        std::unique_ptr<RecordingControlClient> client;
        juce::StringArray executed;
        std::vector<bool> verdicts;
        int starts = 0;
        // Counts the replies read by nextReply(), not those received. Equality with
        // peer.getNumReplies() therefore means that no unread reply is waiting.
        size_t replies = 0;
    };

}

TEST_F (SoundIdManagerTest, AsksForMeasurementOnlyWhereAControlProgramCanAnswer)
{
    // None connected and none to start: status 2.
    ASSERT_TRUE (peer.send (MeasurementSetupMessage()));
    auto reply = nextReply();
    EXPECT_EQ (reply.type, MessageType::measurementSetup);
    EXPECT_EQ (reply.status, statusNoControlProgram);
    // The manager tried once to start a control program; only after that failed did it refuse.
    EXPECT_EQ (starts, 1);

    connectControlProgram();
    ASSERT_TRUE (peer.send (MeasurementSetupMessage()));
    reply = nextReply();
    EXPECT_EQ (reply.status, statusOk);
    // The first reply only says that the question was put, with value 0; the user's choice follows
    // in a second reply with value 1.
    EXPECT_EQ (reply.value, 0);
    ASSERT_TRUE (client->waitForNotices (1));
    EXPECT_EQ (client->notices[0], "108 0");

    client->answerMeasurement (1);
    reply = nextReply();
    EXPECT_EQ (reply.status, statusOk);
    EXPECT_EQ (reply.value, 1);

    // The question was answered: a second answer goes nowhere.
    LogCapture log;
    client->answerMeasurement (0);
    // The log line proves that the second answer arrived and was dropped. Without this wait the
    // reply count could be checked before the answer had been handled.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.countStartingWith ("SoundID measurement answer ignored") == 1; }));
    EXPECT_EQ (peer.getNumReplies(), replies);
}

TEST_F (SoundIdManagerTest, GivesTheSpeakerGainsAndTheConnectedDevices)
{
    // Output 0 holds the master volume, so the speakers start at output 1: output 2 is
    // speakerOutputs[1] in the JSON below.
    setValue (outputOf (fixture, 2), "Trim", -1.5);
    fixture.device.setProperty ("serialNumber", "TV-0042", nullptr);

    ASSERT_TRUE (peer.send (SpeakerGainMessage()));
    const auto gains = juce::JSON::parse (nextReply().text);
    EXPECT_EQ ((double) gains["masterVolume"], (double) valueOf (outputOf (fixture, 0), "Vol"));
    ASSERT_EQ (gains["speakerOutputs"].size(), 16);
    EXPECT_EQ (gains["speakerOutputs"][0]["name"].toString(), "L");
    EXPECT_EQ (gains["speakerOutputs"][3]["name"].toString(), "LFE");
    EXPECT_EQ ((double) gains["speakerOutputs"][1]["trim"], -1.5);

    connectControlProgram();
    ASSERT_TRUE (peer.send (ConnectedDevicesMessage()));
    const auto listed = juce::JSON::parse (nextReply().text);
    EXPECT_EQ (listed["connectedDevices"][0].toString(), "TV-0042");
    ASSERT_TRUE (client->waitForNotices (1));
    EXPECT_EQ (client->notices[0], "111");

    ExportAbortedMessage aborted;
    // The text holds a line break and a control character; the notice is expected as plain 112,
    // with none of the text passed on.
    aborted.text = "cancelled\n\x01";
    ASSERT_TRUE (peer.send (aborted));
    ASSERT_TRUE (client->waitForNotices (2));
    EXPECT_EQ (client->notices[1], "112");
}

TEST_F (SoundIdManagerTest, ImportsAProfileIntoTheSlotTheUserChoosesOnce)
{
    connectControlProgram();
    ASSERT_TRUE (peer.send (profileOf (validDocument ("Room One"))));
    auto reply = nextReply();
    EXPECT_EQ (reply.type, MessageType::profile);
    EXPECT_EQ (reply.status, statusOk);   // accepted for import
    ASSERT_TRUE (client->waitForNotices (1));
    EXPECT_EQ (client->notices[0], "109 Room One");

    // The arguments are accepted, mode, name and slot. Mode 0 asks for a new slot, and command 3
    // must carry the name the user typed, not the document's own "Room One".
    client->answerImport (true, 0, "ROOM ONE", 0);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return executed.size() == 1; }));
    ASSERT_EQ (executed, juce::StringArray { "3 [\"ROOM ONE\"]" });

    // "Imported" only once the device has saved it.
    reportSlotMade();
    // The data is written as soon as the slot exists, before any save: output 1 now has the 1.5 of
    // channel L.
    EXPECT_EQ ((double) valueOf (outputOf (fixture, 1), "Trim"), 1.5);
    report (1);
    // Checked with no wait in between, so the manager has to react to the report within the call
    // that sets it.
    EXPECT_EQ (executed, (juce::StringArray { "3 [\"ROOM ONE\"]", "4 [0]" }));
    // Gives a reply sent too early the chance to arrive; otherwise the count below could match
    // just because nothing had been handled yet.
    pumpPostedMessages();
    EXPECT_EQ (peer.getNumReplies(), replies) << "told SoundID Reference before the device saved";
    report (2);
    reply = nextReply();
    EXPECT_EQ (reply.status, statusOk);

    // A second answer to the same prompt starts nothing.
    LogCapture log;
    client->answerImport (true, 0, "AGAIN", 0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.countStartingWith ("SoundID import answer ignored") == 1; }));
    EXPECT_EQ (executed.size(), 2);
    EXPECT_EQ (peer.getNumReplies(), replies);
}

TEST_F (SoundIdManagerTest, ReadsEncryptedProfilesWithThePayloadKey)
{
    connectControlProgram();
    const auto text = validDocument ("Sealed");
    EncryptedProfileMessage sealed;
    // The byte count leaves out the terminating null, so the sealed block holds the document's
    // text alone.
    sealed.block = shared::encryptProfileData (text.toRawUTF8(), text.getNumBytesAsUTF8(), key);

    ASSERT_TRUE (peer.send (sealed));
    auto reply = nextReply();
    EXPECT_EQ (reply.type, MessageType::encryptedProfile);
    EXPECT_EQ (reply.status, statusOk);
    ASSERT_TRUE (client->waitForNotices (1));
    EXPECT_EQ (client->notices[0], "109 Sealed");

    EncryptedProfileMessage wrongKey;
    wrongKey.block = shared::encryptProfileData (text.toRawUTF8(), text.getNumBytesAsUTF8(), testKey());
    ASSERT_TRUE (peer.send (wrongKey));
    // The question about "Sealed" is still open here. A profile that cannot be read does not
    // replace it, so no statusDeclined comes ahead of this reply.
    EXPECT_EQ (nextReply().status, statusInvalidProfile);
    EXPECT_EQ (verdicts, (std::vector<bool> { true, false }));
}

TEST_F (SoundIdManagerTest, RefusesWhatCannotBeImportedWithItsStatus)
{
    ASSERT_TRUE (peer.send (profileOf (validDocument())));
    EXPECT_EQ (nextReply().status, statusNoControlProgram);

    connectControlProgram();
    // This parses as JSON but has no channels, so the refusal depends on the content and not on
    // the syntax.
    ASSERT_TRUE (peer.send (profileOf ("{\"name\": \"x\"}")));
    EXPECT_EQ (nextReply().status, statusInvalidProfile);

    // An answer of a mode that does not exist imports nothing and says so.
    ASSERT_TRUE (peer.send (profileOf (validDocument())));
    EXPECT_EQ (nextReply().status, statusOk);
    ASSERT_TRUE (client->waitForNotices (1));
    client->answerImport (true, 2, "X", 0);
    // The profile had already been accepted with statusOk, so the bad mode shows up as its final
    // status.
    EXPECT_EQ (nextReply().status, statusDeclined);
    EXPECT_TRUE (executed.isEmpty());

    // Declined by the user.
    ASSERT_TRUE (peer.send (profileOf (validDocument())));
    EXPECT_EQ (nextReply().status, statusOk);
    // The three notices are the first question, the 110 for the unknown mode and the second
    // question. The invalid document above added none, as index 1 confirms.
    ASSERT_TRUE (client->waitForNotices (3));
    EXPECT_TRUE (client->notices[1].startsWith ("110 Profile import failed")) << client->notices[1];
    client->answerImport (false, 0, "X", 0);
    EXPECT_EQ (nextReply().status, statusDeclined);

    // No device.
    devices.removeAllChildren (nullptr);
    // The control program is still connected and the document is valid, so only the absent device
    // can cause this refusal.
    ASSERT_TRUE (peer.send (profileOf (validDocument())));
    EXPECT_EQ (nextReply().status, statusNoDevice);
    EXPECT_TRUE (executed.isEmpty());
}

TEST_F (SoundIdManagerTest, ImportsASoundIdFileFromAControlProgram)
{
    connectControlProgram();
    ASSERT_TRUE (commands->hasCommand (0, shared::CommandManager::importSoundIdProfile));

    const auto text = validDocument ("From File");
    const auto sealed = shared::encryptProfileData (text.toRawUTF8(), text.getNumBytesAsUTF8(), key);

    // The bytes themselves, as our control program sends them, or in an array, as older ones did.
    for (const auto& file : { juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), sealed })
        for (const auto& payload : { juce::var (file), juce::var (juce::Array<juce::var> { juce::var (file) }) })
        {
            shared::CommandManager::Message command;
            command.commandId = shared::CommandManager::importSoundIdProfile;
            command.deviceKey = 0;
            command.payload = payload;
            commands->executeCommand (command);
        }

    // Two files in two payload forms make 2 x 2 = 4 questions. Each replaces the one before, and
    // the replaced ones bring no 110 notice.
    ASSERT_TRUE (client->waitForNotices (4));
    EXPECT_EQ (client->notices, juce::StringArray ("109 From File", "109 From File", "109 From File", "109 From File"));

    shared::CommandManager::Message empty;
    empty.commandId = shared::CommandManager::importSoundIdProfile;
    empty.deviceKey = 0;
    // An array is accepted only for the bytes inside it; a string there counts as an invalid file.
    empty.payload = juce::Array<juce::var> { "not bytes" };
    commands->executeCommand (empty);
    ASSERT_TRUE (client->waitForNotices (5));
    EXPECT_EQ (client->notices[4], "110 Profile import failed due to an invalid file.");

    // The failed file left the fourth question open, so this answer still counts. Mode 1
    // overwrites an existing slot, here slot 2, which then becomes the current profile.
    client->answerImport (true, 1, "FILE", 2);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return (int) valueOf (fixture.state.getChildWithName ("Profiles"), "CurProfile") == 2; }));
    EXPECT_EQ (peer.getNumReplies(), 0u);   // nothing goes to SoundID Reference for a file
}

TEST_F (SoundIdManagerTest, AnAnswerCountsOnlyForTheQuestionItNames)
{
    connectControlProgram();

    // Two profiles in a row: the first question is replaced; its refusal, sent late, answers nothing.
    sendProfileAndWaitForPrompt ("First");
    const auto firstToken = client->lastQuestionToken;
    sendSecondProfile ("Second");
    EXPECT_NE (client->lastQuestionToken, firstToken);

    LogCapture log;
    // Carries the first question's token although the second is open. If it counted, "Second"
    // would be declined before the user had seen to it.
    client->answerImport (false, 0, {}, 0, firstToken);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.countStartingWith ("SoundID import answer ignored") == 1; }));
    EXPECT_TRUE (executed.isEmpty());
    EXPECT_EQ (peer.getNumReplies(), replies);

    client->answerImport (true, 0, "SECOND", 0);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return executed.size() == 1; }));
    EXPECT_EQ (executed[0], "3 [\"SECOND\"]");

    // Measurement questions the same way.
    ASSERT_TRUE (peer.send (MeasurementSetupMessage()));
    EXPECT_EQ (nextReply().status, statusOk);
    // Searches the whole list, because the two profile questions already stand in front of this
    // notice.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return client->notices.contains ("108 0"); }));
    const auto measureToken = client->lastQuestionToken;
    // Unlike a replaced profile, a replaced measurement question gets no reply of its own: this
    // request brings one statusOk, and the next reply is already the user's answer.
    ASSERT_TRUE (peer.send (MeasurementSetupMessage()));
    EXPECT_EQ (nextReply().status, statusOk);
    // Both measurement questions read "108 0", so only a changed token shows that the second one
    // has arrived.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client->lastQuestionToken != measureToken; }));
    // The outdated 0 is sent first on purpose: if it were taken, the reply below would have the
    // value 0 instead of 1.
    client->answerMeasurement (0, measureToken);
    client->answerMeasurement (1);
    const auto answer = nextReply();
    EXPECT_EQ (answer.value, 1);
    pumpPostedMessages();
    EXPECT_EQ (peer.getNumReplies(), replies);
}

TEST_F (SoundIdManagerTest, OnlyNodesAnnouncedAsControlProgramsAreAsked)
{
    // A node of no known type looks for no servers: it is given this one.
    RecordingControlClient stranger (serviceType, maronel::network::NodeType::UnknownNode);
    const auto info = server->getNodeInfo();
    // Gives the stranger the server's loopback address and port by hand, under the server's own
    // id, type and name.
    stranger.controller.getNodeStateManager().createAndAddNode ({ juce::IPAddress ("127.0.0.1"), (juce::uint16) server->getTcpPort() },
                                                                info.id, info.type, info.name);
    ASSERT_TRUE (stranger.waitUntilConnected());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return server->getNodeStateManager().getFirstNodeOfType (maronel::network::NodeType::UnknownNode) != nullptr; }));

    // With only the stranger there is no control program to ask.
    ASSERT_TRUE (peer.send (profileOf (validDocument())));
    EXPECT_EQ (nextReply().status, statusNoControlProgram);

    connectControlProgram();
    sendProfileAndWaitForPrompt ("Studio");
    // Lets a notice wrongly sent to the stranger arrive before its list is checked.
    pumpPostedMessages();
    EXPECT_TRUE (stranger.notices.isEmpty()) << stranger.notices.joinIntoString ("; ");

    // Even with the token, its answer is not the user's.
    LogCapture log;
    // The token is the right one, so the node's type alone must get this answer ignored.
    stranger.answerImport (true, 0, "STRANGER", 0, client->lastQuestionToken);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.countStartingWith ("SoundID import answer ignored") == 1; }));
    EXPECT_TRUE (executed.isEmpty());
}

// A new profile replaces a question that is still open, but not an import already answered and
// under way: there the newcomer is refused and the running one keeps its state.
TEST_F (SoundIdManagerTest, AProfileThatArrivesWhileAnImportIsWrittenIsRefusedAndTheRunningOneFinishes)
{
    connectControlProgram();
    sendProfileAndWaitForPrompt ("Running");
    client->answerImport (true, 0, "RUNNING", 0);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return executed.size() == 1; }));
    reportSlotMade();   // the slot exists: the data is written, the save waits for the device

    ASSERT_TRUE (peer.send (profileOf (validDocument ("Late"))));
    // The refusal is the only reply to "Late"; there is no statusOk before it, since it was not
    // accepted for import.
    EXPECT_EQ (nextReply().status, statusDeclined);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return client->notices.size() == 2; }));
    EXPECT_TRUE (client->notices[1].startsWith ("110 Profile import refused: another SoundID profile")) << client->notices[1];

    // The running import picks up where it stood: 1 brings the save, 2 the final status, and
    // "Late" has added no command.
    report (1);
    report (2);
    EXPECT_EQ (executed, (juce::StringArray { "3 [\"RUNNING\"]", "4 [0]" }));
    EXPECT_EQ (nextReply().status, statusOk);
}

namespace
{
    /** The same, with a device that gets little time to report. */
    struct SoundIdManagerWithAQuickTimeLimitTest : SoundIdManagerTest
    {
        // Set here because SetUp() reads them. The device gets 50 ms, and a question with nobody
        // to answer it gets 300 ms, the 0.3 s of the log line tested below.
        SoundIdManagerWithAQuickTimeLimitTest()     { deviceTimeLimitMs = 50; unattendedQuestionLimitMs = 300; }
    };
}

TEST_F (SoundIdManagerWithAQuickTimeLimitTest, AnImportTheDeviceNeverFinishesIsReportedAsFailedNeverAsImported)
{
    connectControlProgram();
    sendProfileAndWaitForPrompt ("Silent");
    client->answerImport (true, 0, "SILENT", 0);

    // No report is made in this test, so the reply can only come from the 50 ms running out.
    const auto reply = nextReply();
    EXPECT_EQ (reply.status, statusDeclined);
    ASSERT_TRUE (client->waitForNotices (2));
    EXPECT_TRUE (client->notices[1].startsWith ("110 Profile import failed: the device did not report back")) << client->notices[1];
}

TEST_F (SoundIdManagerTest, AnEmptyNameOrAnEmptySlotIsRefusedAndSaid)
{
    connectControlProgram();
    // A name of two spaces counts as empty, and slot 20 holds no profile in the fixture device.
    const struct { const char* what; int mode; const char* name; int slot; } cases[] {
        { "a new profile without a name", 0, "  ", 0 },
        { "an empty slot to overwrite", 1, "ROOM", 20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        sendProfileAndWaitForPrompt ("Studio");
        // Taken after the question has arrived, so this index is that of the refusal and not of
        // the question.
        const auto noticesBefore = client->notices.size();
        client->answerImport (true, c.mode, c.name, c.slot);
        EXPECT_EQ (nextReply().status, statusDeclined);
        ASSERT_TRUE (client->waitForNotices ((size_t) noticesBefore + 1));
        EXPECT_TRUE (client->notices[noticesBefore].startsWith ("110 Profile import failed")) << client->notices[noticesBefore];
    }

    EXPECT_TRUE (executed.isEmpty());
}

TEST_F (SoundIdManagerTest, EveryProfileGetsOneFinalStatusAndTheFailedOnesSayNotImportedNeverNoDevice)
{
    connectControlProgram();

    // Replaced before it was answered, then the second imported: two final statuses in all.
    sendProfileAndWaitForPrompt ("First");
    sendSecondProfile ("Second");
    client->answerImport (true, 0, "SECOND", 0);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return executed.size() == 1; }));
    reportSlotMade();
    report (1);
    report (2);
    EXPECT_EQ (nextReply().status, statusOk);
    pumpPostedMessages();
    // Four replies in all: statusOk for "First", statusDeclined when it is replaced, then statusOk
    // twice for "Second", once as accepted and once as imported.
    EXPECT_EQ (peer.getNumReplies(), replies) << "more than one final status";

    // Collects the status of every reply so far, including those nextReply() has already checked,
    // so the count below covers the whole exchange.
    const auto statuses = [this]
    {
        std::vector<int> all;

        for (const auto& r : peer.getReplies())
            all.push_back (r.status);

        return all;
    }();
    EXPECT_EQ (std::count (statuses.begin(), statuses.end(), statusNoDevice), 0);
}

TEST_F (SoundIdManagerTest, AnImportWhoseSlotTheDeviceItselfLeavesIsNotSavedAndEndsAsNotImported)
{
    connectControlProgram();
    sendProfileAndWaitForPrompt ("Panel");
    client->answerImport (true, 0, "PANEL", 0);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return executed.size() == 1; }));
    const auto profiles = fixture.state.getChildWithName ("Profiles");
    setValue (profiles, "CurProfile", 4);   // the device made slot 4 and selected it
    report (2);

    setValue (profiles, "CurProfile", 1);   // selected on the front panel before the save
    // This report would normally bring command 4. The current slot is now 1 and not the import's
    // 4, so the manager must give up the import instead of saving.
    report (1);

    EXPECT_EQ (executed, juce::StringArray { "3 [\"PANEL\"]" }) << "saved into a slot that is not the import's";
    EXPECT_EQ (nextReply().status, statusDeclined);
    ASSERT_TRUE (client->waitForNotices (2));
    EXPECT_TRUE (client->notices[1].startsWith ("110 Profile import failed: the device selected profile slot 1")) << client->notices[1];
}

TEST_F (SoundIdManagerTest, AQuestionStillOpenIsPutToTheControlProgramThatComesBackAndItsAnswerCounts)
{
    connectControlProgram();
    sendProfileAndWaitForPrompt ("Back Again");

    // The control program is killed with the prompt showing and started again.
    client.reset();
    // Wait until the server has dropped the old node; otherwise connectControlProgram() could take
    // it for the new one and return too early.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return server->getNodeStateManager().getFirstNodeOfType (maronel::network::NodeType::ControlClient) == nullptr; }));
    connectControlProgram();
    ASSERT_TRUE (client->waitForNotices (1));
    // The new client starts with an empty list, so index 0 is the open question, put again in the
    // same words.
    EXPECT_EQ (client->notices[0], "109 Back Again");

    client->answerImport (true, 0, "BACK AGAIN", 0);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return executed.size() == 1; }));
    EXPECT_EQ (executed[0], "3 [\"BACK AGAIN\"]");

    // A second control program that connects now has nothing to answer.
    RecordingControlClient second (serviceType);
    ASSERT_TRUE (second.waitUntilConnected());
    ASSERT_TRUE (pumpMessagesUntil ([this]
    {
        // The first control program already satisfies getFirstNodeOfType(), so the nodes are
        // counted until both are there.
        int controlPrograms = 0;
        server->getNodeStateManager().forEachNode ([&] (maronel::network::INode& node) { controlPrograms += node.getType() == maronel::network::NodeType::ControlClient ? 1 : 0; });
        return controlPrograms == 2;
    }));
    pumpPostedMessages();
    EXPECT_TRUE (second.notices.isEmpty()) << second.notices.joinIntoString ("; ");
}

TEST_F (SoundIdManagerWithAQuickTimeLimitTest, AQuestionNoControlProgramIsLeftToAnswerEndsAsNotImportedAfterItsTime)
{
    connectControlProgram();
    sendProfileAndWaitForPrompt ("Nobody");

    // Starts before the control program goes, so that the line logged when the time runs out is
    // captured.
    LogCapture log;
    client.reset();
    EXPECT_EQ (nextReply().status, statusDeclined);
    EXPECT_EQ (log.countStartingWith ("SoundID question ended unanswered: no control program was there"), 1);

    // Ended: a control program that connects later is not asked.
    connectControlProgram();
    pumpPostedMessages();
    EXPECT_TRUE (client->notices.isEmpty()) << client->notices.joinIntoString ("; ");
    EXPECT_TRUE (executed.isEmpty());
}

TEST_F (SoundIdManagerWithAQuickTimeLimitTest, WithOnlyTheStreamDeckPluginLeftAQuestionEndsAfterItsTimeAndTheWaitIsLoggedOnceForTavraControl)
{
    // The plug-in announces itself as a control program but shows no questions.
    RecordingControlClient plugin (serviceType, maronel::network::NodeType::ControlClient, "TAVRA Control SD Plugin");
    ASSERT_TRUE (plugin.waitUntilConnected());

    // Both kinds of question run against the same plug-in, which stays connected throughout; only
    // TAVRA Control comes and goes in each pass.
    for (const bool profileQuestion : { true, false })
    {
        SCOPED_TRACE (profileQuestion ? "import question" : "measurement question");
        connectControlProgram();

        if (profileQuestion)
        {
            sendProfileAndWaitForPrompt ("Plugged In");
        }
        else
        {
            askForMeasurementAndWaitForTheQuestion();
        }

        // TAVRA Control is killed with the question showing.
        LogCapture log;
        client.reset();
        const auto reply = nextReply();
        EXPECT_EQ (reply.type, profileQuestion ? MessageType::profile : MessageType::measurementSetup);
        // The two kinds say no in different fields: a profile ends with statusDeclined, a
        // measurement question with the value 0.
        EXPECT_EQ (profileQuestion ? reply.status : reply.value, profileQuestion ? statusDeclined : 0);
        EXPECT_EQ (log.countStartingWith ("SoundID question waits 0.3 s for TAVRA Control to answer it"), 1) << log.getLines().joinIntoString ("\n");
        pumpPostedMessages();
        EXPECT_EQ (peer.getNumReplies(), replies) << "more than one final status";
    }

    // The plug-in still counts as a control program for what SoundID Reference asks.
    ASSERT_TRUE (peer.send (profileOf (validDocument ("Only The Plugin"))));
    EXPECT_EQ (nextReply().status, statusOk);
    // The plug-in is enough for the profile to be accepted, but its presence must not hold the
    // question open, so the 300 ms still apply.
    EXPECT_EQ (nextReply().status, statusDeclined) << "asked of the plug-in alone, the question never ended";
}

TEST_F (SoundIdManagerTest, AMeasurementQuestionStillOpenIsPutToTheControlProgramThatComesBackAndItsAnswerCounts)
{
    connectControlProgram();
    askForMeasurementAndWaitForTheQuestion();

    client.reset();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return server->getNodeStateManager().getFirstNodeOfType (maronel::network::NodeType::ControlClient) == nullptr; }));
    connectControlProgram();
    ASSERT_TRUE (client->waitForNotices (1));
    // The repeated question goes to a new client with an empty list, so it must be the first
    // notice there.
    EXPECT_EQ (client->notices[0], "108 0");

    client->answerMeasurement (1);
    const auto reply = nextReply();
    EXPECT_EQ (reply.type, MessageType::measurementSetup);
    EXPECT_EQ (reply.value, 1);
}

TEST_F (SoundIdManagerWithAQuickTimeLimitTest, AMeasurementQuestionNoControlProgramIsLeftToAnswerEndsAsDeclinedAfterItsTime)
{
    connectControlProgram();
    askForMeasurementAndWaitForTheQuestion();

    LogCapture log;
    client.reset();
    const auto reply = nextReply();
    EXPECT_EQ (reply.type, MessageType::measurementSetup);
    // For a measurement the status stays statusOk even when nobody answered; the refusal lies in
    // the value 0 alone.
    EXPECT_EQ (reply.status, statusOk);
    EXPECT_EQ (reply.value, 0);
    EXPECT_EQ (log.countStartingWith ("SoundID measurement question ended unanswered: no control program was there"), 1);

    connectControlProgram();
    pumpPostedMessages();
    EXPECT_TRUE (client->notices.isEmpty()) << client->notices.joinIntoString ("; ");
}

namespace
{
    /** 109 as the published message has it: {accepted, importMode, profileName, profileIndex}, no token. */
    struct PublishedImportAnswer : maronel::network::MaronelBaseMessage
    {
        PublishedImportAnswer() : MaronelBaseMessage (shared::messages::SoundIdImportProfileMessage::messageId)
        {
            // The order of these calls follows the published field order, with the name between
            // mode and index. It differs from the order of the members below, so do not sort it to
            // match them.
            addInt32Field (&accepted);
            addInt32Field (&importMode);
            addStringField (&profileName);
            addInt32Field (&profileIndex);
        }

        // The defaults make a complete answer: accepted, mode 0 for a new slot, and the name
        // "NAME", which the tests expect in command 3.
        juce::int32 accepted = 1, importMode = 0, profileIndex = 0;
        juce::String profileName { "NAME" };
    };

    /** 108 as the published message has it: {measureValue}, no token. */
    struct PublishedMeasureAnswer : maronel::network::MaronelBaseMessage
    {
        PublishedMeasureAnswer() : MaronelBaseMessage (shared::messages::SoundIdMeasureMessage::messageId)
        {
            addInt32Field (&measureValue);
        }

        // By default the answer is yes: the peer should get the value 1.
        juce::int32 measureValue = 1;
    };

    /** A control program that speaks the framing by hand, announced and connected to the device server. */
    struct RawControlProgramTest : SoundIdManagerTest
    {
        void SetUp() override
        {
            SoundIdManagerTest::SetUp();

            // A failed ASSERT in the base SetUp() returns only from there. The server may then not
            // exist, and the next line would use it.
            if (IsSkipped() || HasFatalFailure())
                return;

            // In these tests the raw peer is the only control program and client stays null, so
            // the helpers that read client->notices cannot be used here.
            raw = std::make_unique<RawPeer> (server->getTcpPort());
            const auto nodeId = makeUniqueNodeId();
            ASSERT_TRUE (raw->announce (nodeId));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedNode (*server, nodeId); }));
        }

        std::unique_ptr<RawPeer> raw;
    };
}

TEST_F (RawControlProgramTest, AnImportAnswerWithoutATokenAnswersTheOpenQuestionAndTheProfileGoesIntoANewSlot)
{
    ASSERT_TRUE (peer.send (profileOf (validDocument ("Published"))));
    // This reply is also the cue that the question has been put, as the raw peer is not asked for
    // its notices here.
    EXPECT_EQ (nextReply().status, statusOk) << "the raw control program was not there to ask";

    ASSERT_TRUE (raw->send (frameOf (PublishedImportAnswer())));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return executed.size() == 1; }));
    EXPECT_EQ (executed[0], "3 [\"NAME\"]");

    reportSlotMade();
    report (1);
    report (2);
    EXPECT_EQ (executed, (juce::StringArray { "3 [\"NAME\"]", "4 [0]" }));
    EXPECT_EQ (nextReply().status, statusOk);
}

TEST_F (RawControlProgramTest, AMeasurementAnswerWithoutATokenEntersTheMeasurementMode)
{
    ASSERT_TRUE (peer.send (MeasurementSetupMessage()));
    EXPECT_EQ (nextReply().status, statusOk);

    ASSERT_TRUE (raw->send (frameOf (PublishedMeasureAnswer())));
    const auto reply = nextReply();
    EXPECT_EQ (reply.type, MessageType::measurementSetup);
    EXPECT_EQ (reply.value, 1);

    // Answered: a second answer goes nowhere.
    LogCapture log;
    // The first answer closed the question, and without a token there is no other open one for
    // this answer to fall back on.
    ASSERT_TRUE (raw->send (frameOf (PublishedMeasureAnswer())));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.countStartingWith ("SoundID measurement answer ignored") == 1; }));
    EXPECT_EQ (peer.getNumReplies(), replies);
}

TEST_F (SoundIdManagerTest, AnAnswerWithoutATokenAfterAReplacedQuestionAnswersTheOneOpenWhenItArrives)
{
    connectControlProgram();
    sendProfileAndWaitForPrompt ("Replaced");
    sendSecondProfile ("Open Now");

    PublishedImportAnswer answer;
    answer.profileName = "OPEN NOW";
    // Sent straight through the client's controller, because the message must hold only the
    // published fields and no token.
    client->controller.sendMessage (answer, maronel::network::TransportMode::TcpToConnection, client->serverConnection);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return executed.size() == 1; }));
    EXPECT_EQ (executed[0], "3 [\"OPEN NOW\"]");
    // The answer without a token also closed the question; it did not just start the import.
    EXPECT_FALSE (manager->isPromptPending());
}
