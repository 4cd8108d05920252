/*
 * Runs the SoundID listener on real sockets and checks what connected peers see of it. Most tests
 * use a fixture whose 112 handler replies to all accepted connections, not just to the sender, so
 * its list of connection ids has to follow the accept and close callbacks. Tests pump messages
 * until a condition holds, because a connect that has returned at the peer does not mean that the
 * listener has accepted it yet. The last tests build their own controller, to capture its start or
 * to decide who is let in.
 */
#include "device_server/soundid/server/Server.h"
#include "tests/support/LogCapture.h"
#include "tests/support/network/OtherUserConnection.h"
#include "tests/support/network/RawPeer.h"
#include "tests/support/network/RemoteMachine.h"
#include "tests/support/soundid/FakeSoundIdReference.h"

#include <gtest/gtest.h>

using namespace Maronel::TavraSoundId;
using tavra::test::FakeSoundIdReference;

namespace
{
    /** The SoundID listener started as the device server starts it, with a 112 handler that answers
        every accepted connection with status 3 and the size of the text it received.
    */
    struct SoundIdListenerTest : public tavra::test::PrivateNetworkTest
    {
        void SetUp() override
        {
            PrivateNetworkTest::SetUp();

            // A skip in the base's SetUp only returns from that function, so this one has to stop
            // by itself.
            if (IsSkipped())
                return;

            // The callbacks are set before the server starts, so no early connection is missing
            // from the list.
            controller.onConnectionAccepted = [this] (int id) { accepted.push_back (id); };
            // Without this the list would keep closed ids: replies would still be addressed to
            // them, and the tests that wait for it to shrink would fail.
            controller.onConnectionClosed = [this] (int id) { accepted.erase (std::remove (accepted.begin(), accepted.end(), id), accepted.end()); };
            controller.getMessageClientMap().addHandler<ProfileMessage> ([this] (const ProfileMessage& request)
            {
                received.push_back (request.text);
                ProfileMessage reply;
                reply.setStatus (statusInvalidProfile);
                // The length in characters shows which request a reply belongs to: {} gives 2.
                reply.text = juce::String (request.text.length());
                controller.sendToConnections (reply, accepted);
            });

            ASSERT_TRUE (server.start());
        }

        static ProfileMessage profileOf (const juce::String& text)
        {
            ProfileMessage message;
            message.text = text;
            return message;
        }

        const juce::String serviceType = tavra::test::makeUniqueServiceType ("_sid");
        NetworkController controller;
        Server server { controller, serviceType };
        std::vector<int> accepted;
        std::vector<juce::String> received;
    };
}

TEST_F (SoundIdListenerTest, AnswersEveryConnectedPeerWhoeverAsked)
{
    FakeSoundIdReference first, second;
    ASSERT_TRUE (first.connect (controller.getPort()));
    ASSERT_TRUE (second.connect (controller.getPort()));
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return accepted.size() == 2; }));

    // Only the second peer asks, but the handler replies to the whole list, so the first gets a
    // reply too.
    ASSERT_TRUE (second.send (profileOf ("{}")));
    ASSERT_TRUE (first.waitForReplies (1));
    ASSERT_TRUE (second.waitForReplies (1));

    for (const auto* fake : { &first, &second })
    {
        const auto reply = fake->getReplies().at (0);
        EXPECT_EQ (reply.type, MessageType::profile);
        EXPECT_EQ (reply.status, statusInvalidProfile);
        EXPECT_EQ (reply.text, "2");
    }

    // One goes away: the next reply reaches the other only.
    first.disconnect();
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return accepted.size() == 1; }));
    ASSERT_TRUE (second.send (profileOf ("{\"a\": 1}")));
    ASSERT_TRUE (second.waitForReplies (2));
    // The eight characters of {"a": 1}, at index 1 because index 0 is the earlier reply.
    EXPECT_EQ (second.getReplies().at (1).text, "8");
}

TEST_F (SoundIdListenerTest, TakesALargeProfileWholeAndNothingBeyondItsLimit)
{
    FakeSoundIdReference peer;
    ASSERT_TRUE (peer.connect (controller.getPort()));

    // The pattern has 19 characters, so 45000 of them make 855000; that is under the bound of
    // 921600 and the text is sent uncut.
    const auto large = juce::String::repeatedString ("[1.0, -1.8, 0.81], ", 45000).substring (0, 900 * 1024);   // a profile near the limit
    ASSERT_TRUE (peer.send (profileOf (large)));
    ASSERT_TRUE (peer.waitForReplies (1));
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0], large);

    // Beyond the listener's limit the message is not taken and that connection is closed with a line,
    // also after a first message (no announce ever raises the limit of a SoundID peer).
    tavra::test::LogCapture log;
    // The text alone is over the limit by 10. The result of the send is left unchecked, as the
    // listener may close the connection while the peer is still writing.
    peer.send (profileOf (juce::String::repeatedString ("x", NetworkController::maximumMessageSize + 10)));
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([this] { return accepted.empty() && controller.getNumConnections() == 0; }));
    EXPECT_EQ (log.countStartingWith ("Closing connection from 127.0.0.1: block of "), 1) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (received.size(), 1u);
}

TEST_F (SoundIdListenerTest, APeerFloodingMessagesIsClosedWithALineAndTheOthersStay)
{
    FakeSoundIdReference flooding, other;
    ASSERT_TRUE (flooding.connect (controller.getPort()));
    ASSERT_TRUE (other.connect (controller.getPort()));
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return accepted.size() == 2; }));

    // Sent at once, far more than SoundID Reference sends in a second.
    tavra::test::LogCapture log;
    const auto packet = FakeSoundIdReference::packetOf (profileOf ("{}"));

    // Five times the allowance of one second. The loop ends at the first failed send, since the
    // listener may close the connection midway.
    for (int i = 0; i < NetworkController::maximumMessagesPerSecond * 5; ++i)
        if (! flooding.send (packet))
            break;

    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([this] { return accepted.size() == 1; })) << "the flooding peer stayed";
    EXPECT_EQ (log.countStartingWith ("Closing connection to 127.0.0.1: more than"), 1) << log.getLines().joinIntoString ("\n");
    // Twice the limit leaves room for a burst that spans two seconds, and is still well under the
    // five times offered.
    EXPECT_LE ((int) received.size(), NetworkController::maximumMessagesPerSecond * 2);

    // The handler addresses its replies to the flood to this peer as well, so its count may not be
    // 0 and has to be read first.
    const auto repliesBefore = other.getNumReplies();
    ASSERT_TRUE (other.send (profileOf ("{}")));
    EXPECT_TRUE (other.waitForReplies (repliesBefore + 1));
}

TEST_F (SoundIdListenerTest, APeerThatHasSpokenIsNotPushedOutByNewLocalConnectionsWhileAnIdleOneIs)
{
    FakeSoundIdReference spoken, idle;
    ASSERT_TRUE (spoken.connect (controller.getPort()));
    // The first peer is accepted before the second connects, so accepted[0] is the one that will
    // speak and accepted[1] the idle one.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return accepted.size() == 1; }));
    ASSERT_TRUE (idle.connect (controller.getPort()));
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return accepted.size() == 2; }));
    const auto spokenId = accepted[0], idleId = accepted[1];
    ASSERT_TRUE (spoken.send (profileOf ("{}")));
    ASSERT_TRUE (spoken.waitForReplies (1));
    const auto isAccepted = [this] (int id) { return std::find (accepted.begin(), accepted.end(), id) != accepted.end(); };

    // As many silent local connections as the listener holds, and a few more.
    std::vector<std::unique_ptr<tavra::test::RawPeer>> crowd;

    // Four more connections than the limit, on top of the two already there, force the listener to
    // make room. The raw peers send nothing and stay in the vector, which keeps them alive for the
    // rest of the test.
    for (int i = 0; i < maronel::network::ApprovingConnectionServer::Limits().maximumLocalConnections + 4; ++i)
        crowd.push_back (std::make_unique<tavra::test::RawPeer> (controller.getPort()));

    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return ! isAccepted (idleId); })) << "the idle peer was kept";
    EXPECT_TRUE (isAccepted (spokenId));

    const auto repliesBefore = spoken.getNumReplies();
    ASSERT_TRUE (spoken.send (profileOf ("{\"still\": 1}")));
    ASSERT_TRUE (spoken.waitForReplies (repliesBefore + 1)) << "the peer that had spoken was pushed out";
}

TEST_F (SoundIdListenerTest, DropsATypeWithoutHandlerAndStaysOpen)
{
    FakeSoundIdReference peer;
    ASSERT_TRUE (peer.connect (controller.getPort()));

    MeasurementSetupMessage noHandler;   // no 110 handler on this listener
    // Both messages use one connection, so the reply to the second shows that the dropped type did
    // not close it.
    ASSERT_TRUE (peer.send (noHandler));
    ASSERT_TRUE (peer.send (profileOf ("{}")));
    ASSERT_TRUE (peer.waitForReplies (1));
    EXPECT_EQ (peer.getReplies().at (0).type, MessageType::profile);
    EXPECT_EQ (peer.getNumReplies(), 1u);
}

TEST_F (SoundIdListenerTest, StopsAnnouncingAndClosesEveryConnection)
{
    FakeSoundIdReference peer;
    ASSERT_TRUE (peer.connect (controller.getPort()));
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return controller.getNumConnections() == 1; }));

    tavra::test::LogCapture log;
    server.stop();
    // Checked without pumping messages: stop() has to have closed the connections by the time it
    // returns.
    EXPECT_EQ (controller.getNumConnections(), 0);
    EXPECT_EQ (controller.getPort(), 0);
    EXPECT_TRUE (log.contains ("TavraSoundId::Server stopping"));
    EXPECT_FALSE (server.isStarted());
}

TEST_F (SoundIdListenerTest, IsFoundByDnsSdAtItsPortWithoutATxtRecord)
{
    EXPECT_EQ (FakeSoundIdReference::findListener (serviceType), controller.getPort());
    EXPECT_TRUE (FakeSoundIdReference::findListenerTxt (serviceType).empty());
}

TEST (SoundIdListener, LogsItsStartAndItsAnnouncement)
{
    // Created before the server starts, so both lines are caught; the fixture would have started
    // its server already.
    tavra::test::LogCapture log;
    NetworkController controller;
    Server server (controller, tavra::test::makeUniqueServiceType ("_sid"));

    ASSERT_TRUE (server.start());
    EXPECT_GT (controller.getPort(), 0);
    EXPECT_TRUE (log.contains ("TavraSoundId::Server started"));
    EXPECT_EQ (log.countStartingWith ("DNS Announce rtn: "), 1);
}

TEST (SoundIdListener, AdmitsAPeerOfAnotherMachineOnlyWhenApproved)
{
    if (! tavra::test::remote::isAvailable())
        GTEST_SKIP() << "needs the test network's second namespace";

    for (const bool approve : { false, true })
    {
        SCOPED_TRACE (approve ? "approved" : "not approved");
        int asked = 0;
        NetworkController controller ([&] (juce::StreamingSocket*)
        {
            ++asked;
            return approve ? maronel::network::CONNECTION_ACCEPTED : maronel::network::CONNECTION_REJECTED;
        });

        ASSERT_TRUE (controller.startListening());
        auto socket = tavra::test::remote::connect (controller.getPort());
        ASSERT_NE (socket, nullptr);

        ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return asked == 1; }));
        // When approved, this returns true as soon as the connection counts; when rejected, the
        // 1000 ms run out and it returns false, so one comparison covers both rounds.
        EXPECT_EQ (tavra::test::pumpMessagesUntil ([&] { return controller.getNumConnections() == 1; }, 1000), approve);
    }

    // Without an approval callback nobody from another machine gets in.
    NetworkController closed;
    ASSERT_TRUE (closed.startListening());
    auto socket = tavra::test::remote::connect (closed.getPort());
    ASSERT_NE (socket, nullptr);
    // There is no event to wait for when nobody is let in, so messages are pumped for a fixed
    // time.
    tavra::test::pumpMessagesFor (500);
    EXPECT_EQ (closed.getNumConnections(), 0);
}

TEST (SoundIdListener, AsksAboutAPeerOfAnotherUserOfThisMachineAsAboutAnotherMachine)
{
    if (! tavra::test::OtherUserConnection::canChangeUser())
        GTEST_SKIP() << "needs root to connect as another user";

    int asked = 0;
    // Rejects whoever it is asked about, so a connection that gets in can't have depended on its
    // answer.
    NetworkController controller ([&] (juce::StreamingSocket*) { ++asked; return maronel::network::CONNECTION_REJECTED; });
    ASSERT_TRUE (controller.startListening());

    // This user's own program gets in without a question.
    FakeSoundIdReference own;
    ASSERT_TRUE (own.connect (controller.getPort()));
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return controller.getNumConnections() == 1; }));
    EXPECT_EQ (asked, 0);

    tavra::test::OtherUserConnection other (controller.getPort());
    ASSERT_TRUE (other.isConnected());
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return asked == 1; }));
    tavra::test::pumpMessagesFor (300);
    // The one left is this user's own; the extra pumping above gives a wrong admission time to
    // show.
    EXPECT_EQ (controller.getNumConnections(), 1);
}
