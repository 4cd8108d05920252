// The SoundID link end to end: the real device server with a simulated TAVRA, SoundID Reference played by
// fakes that find the server by DNS-SD, and a control program played by a recording client. (The server
// is a window program: its tray needs the test display.)

#include "shared/model/state/StateFile.h"
#include "shared/model/tree/TreeIds.h"
#include "tests/support/e2e/WholeSystemRun.h"
#include "tests/support/network/OtherUserConnection.h"
#include "tests/support/network/RemoteMachine.h"
#include "tests/support/soundid/FakeSoundIdReference.h"
#include "tests/support/soundid/RecordingControlClient.h"
#include "tests/support/soundid/SoundIdDocuments.h"

#include <gtest/gtest.h>

using namespace Maronel::TavraSoundId;
using namespace tavra::test;

namespace
{
    juce::String serverLogOf (const WholeSystemRun& run)
    {
        return "\nserver log:\n" + run.serverLog();
    }
}

TEST (SoundIdLink, SoundIdReferenceFindsTheServerAndItsProfileReachesTheDeviceInTheSlotTheUserChose)
{
    WholeSystemRun run;
    const auto soundIdService = makeUniqueServiceType ("_sid");
    run.serverEnvironment.push_back ("TAVRA_SOUNDID_SERVICE_TYPE=" + soundIdService.toStdString());
    ASSERT_TRUE (run.startServer()) << serverLogOf (run);
    ASSERT_TRUE (run.plugTavra()) << serverLogOf (run);

    const auto port = FakeSoundIdReference::findListener (soundIdService);
    ASSERT_GT (port, 0) << serverLogOf (run);

    FakeSoundIdReference first, second;
    ASSERT_TRUE (first.connect (port));
    ASSERT_TRUE (second.connect (port));
    RecordingControlClient control (run.serviceType);
    ASSERT_TRUE (control.waitUntilConnected());
    // Connected at the client's end is not yet accepted at the server's: a question asked before that finds
    // no control program and starts the real one.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return run.serverLog().contains ("New Connection "); })) << serverLogOf (run);

    // Measurement: answered at once, then with the user's answer, to both SoundID peers.
    ASSERT_TRUE (first.send (MeasurementSetupMessage()));
    ASSERT_TRUE (second.waitForReplies (1)) << serverLogOf (run);
    EXPECT_EQ (second.getReplies()[0].status, statusOk);
    ASSERT_TRUE (control.waitForNotices (1));
    EXPECT_EQ (control.notices[0], "108 0");
    control.answerMeasurement (1);
    ASSERT_TRUE (first.waitForReplies (2));
    EXPECT_EQ (first.getReplies()[1].value, 1);

    // The device's speakers and their trims.
    ASSERT_TRUE (first.send (SpeakerGainMessage()));
    ASSERT_TRUE (first.waitForReplies (3));
    const auto gains = juce::JSON::parse (first.getReplies()[2].text);
    EXPECT_EQ (gains["speakerOutputs"].size(), 16) << first.getReplies()[2].text;
    EXPECT_EQ (gains["speakerOutputs"][2]["name"].toString(), "C");

    // A profile: accepted, asked about, imported where the user said.
    const auto document = soundIdDocument ("E2E Room", { SoundIdChannel { "L", 1.5, 2.0, { { 1, -1.8, 0.81, 1, -1.79, 0.8 } }, {} },
                                                         SoundIdChannel { "R", -0.5, 0.5, { { 1, 0, 0, 1, 0, 0 } }, {} } });
    ProfileMessage profile;
    profile.text = document;
    ASSERT_TRUE (first.send (profile));
    ASSERT_TRUE (first.waitForReplies (4));
    EXPECT_EQ (first.getReplies()[3].status, statusOk);
    ASSERT_TRUE (control.waitForNotices (2));
    EXPECT_EQ (control.notices[1], "109 E2E Room");

    run.clearRequestLog();
    control.answerImport (true, 0, "E2E ROOM", 0);
    ASSERT_TRUE (first.waitForReplies (5));
    EXPECT_EQ (first.getReplies()[4].status, statusOk) << serverLogOf (run);
    EXPECT_TRUE (run.waitForRequest ("SET CUR entity=66 selector=7")) << run.requestLog() << serverLogOf (run);   // the new slot
    EXPECT_TRUE (run.waitForRequest ("SET CUR entity=15 selector=2 channel=1")) << run.requestLog() << serverLogOf (run);   // L's trim
    EXPECT_TRUE (run.waitForRequest ("SET MEM entity=65")) << run.requestLog() << serverLogOf (run);   // coefficient sets
    EXPECT_TRUE (run.waitForRequest ("SET CUR entity=66 selector=8 ")) << run.requestLog() << serverLogOf (run);   // saved once the device is done

    // The question was answered: a second answer changes nothing.
    control.answerImport (true, 0, "AGAIN", 0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return run.serverLog().contains ("SoundID import answer ignored"); })) << serverLogOf (run);
    EXPECT_EQ (first.getNumReplies(), 5u);
}

TEST (SoundIdLink, APeerOfAnotherMachineGetsInOnlyWhenAllowedAndAcceptedAsANetworkClientWould)
{
    if (! remote::isAvailable())
        GTEST_SKIP() << "needs the test network's second namespace";

    const struct { const char* what; bool allowRemotePeers; bool acceptedBefore; bool admitted; } cases[] {
        { "remote peers not allowed, the address accepted", false, true, false },
        { "remote peers allowed, the address blocked", true, false, false },
        { "remote peers allowed, the address accepted", true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WholeSystemRun run;
        const auto soundIdService = makeUniqueServiceType ("_sid");
        run.serverEnvironment.push_back ("TAVRA_SOUNDID_SERVICE_TYPE=" + soundIdService.toStdString());

        if (c.allowRemotePeers)
            run.serverEnvironment.push_back ("TAVRA_SOUNDID_REMOTE_PEERS=1");

        // The decision the user made about that address earlier, as the remotes tab keeps it.
        namespace ids = shared::treeIds;
        juce::ValueTree clients (ids::RemoteClients);
        clients.appendChild (juce::ValueTree (ids::RemoteClient, { { ids::name, "SoundID PC" }, { ids::ipAddress, remote::peerAddress },
                                                                   { ids::accepted, c.acceptedBefore } }), nullptr);
        const auto stateFile = run.serverConfig.getFolder().getChildFile ("Maronel/Tavra/state.xml");
        shared::initialiseStateFile (stateFile);
        ASSERT_TRUE (shared::saveStateSection (stateFile, clients));

        ASSERT_TRUE (run.startServer()) << serverLogOf (run);
        const auto port = FakeSoundIdReference::findListener (soundIdService);
        ASSERT_GT (port, 0) << serverLogOf (run);

        FakeSoundIdReference peer;
        bool connected = false;
        remote::run ([&] { connected = peer.connect (port, remote::serverAddress); });
        ASSERT_TRUE (connected);
        // A refused peer may find its connection closed before it can write.
        const auto sent = peer.send (ConnectedDevicesMessage());

        if (c.admitted)
        {
            ASSERT_TRUE (sent);
            ASSERT_TRUE (peer.waitForReplies (1)) << serverLogOf (run);
            EXPECT_EQ (peer.getReplies()[0].type, MessageType::connectedDevices);
        }
        else
        {
            pumpMessagesFor (1500);
            EXPECT_EQ (peer.getNumReplies(), 0u) << serverLogOf (run);
            EXPECT_FALSE (run.serverLog().contains ("SoundID ConnectionId"));
        }
    }
}

TEST (SoundIdLink, APeerOfAnotherUserOnThisMachineIsAskedAboutAsANetworkClientIsWithoutAnySetting)
{
    if (! OtherUserConnection::canChangeUser())
        GTEST_SKIP() << "needs root to connect as another user";

    WholeSystemRun run;
    const auto soundIdService = makeUniqueServiceType ("_sid");
    run.serverEnvironment.push_back ("TAVRA_SOUNDID_SERVICE_TYPE=" + soundIdService.toStdString());
    ASSERT_TRUE (run.startServer()) << serverLogOf (run);
    const auto port = FakeSoundIdReference::findListener (soundIdService);
    ASSERT_GT (port, 0) << serverLogOf (run);

    OtherUserConnection other (port);
    ASSERT_TRUE (other.isConnected());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return run.serverLog().contains ("on this machine is not this user's: asking as for another machine"); }))
        << serverLogOf (run);
    EXPECT_FALSE (run.serverLog().contains ("SoundID ConnectionId")) << "admitted before the user was asked";
}
