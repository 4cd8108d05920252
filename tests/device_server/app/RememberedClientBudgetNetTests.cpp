/*
 * Checks that clients remembered as accepted still get in while strangers hold the waiting places
 * of the device server. The fixture stores a machine and a local user as accepted, then starts a
 * server whose questions are never answered, so that unknown peers stay waiting. The tests fill
 * the places from many addresses or many local users, wait until the server counts them, and then
 * connect an accepted client again and again, or a newcomer. Tests that need the second machine or
 * root are skipped without them.
 */
#include "device_server/app/RemoteClientApproval.h"
#include "device_server/app/RemoteClientList.h"

#include "tests/device_server/app/DeviceServerFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/network/OtherUserConnection.h"
#include "tests/support/network/RawPeer.h"
#include "tests/support/network/RemoteMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace maronel::network;
using namespace tavra::test;

// The device server has just started (it starts again at every plug) with a machine and a user accepted
// in its state file. Anonymous sources take every waiting place first; the accepted ones still get in.
namespace
{
    constexpr int attempts = 10;

    struct RememberedClientBudget : public PrivateNetworkTest
    {
        void SetUp() override
        {
            PrivateNetworkTest::SetUp();

            // A skip inside the base SetUp only returns from that function, so it has to be
            // checked here before a server is started.
            if (IsSkipped())
                return;

            // Decided in an earlier run: only the state file knows them.
            RemoteClientList::storeRemoteClient (remote::peerAddress, true);
            RemoteClientList::storeRemoteClient (acceptedUserKey(), true);

            // Built after the state file has been written. The asker keeps each callback in
            // answers instead of calling it, so the question stays open.
            server = std::make_unique<DeviceServer> (makeUniqueServiceType(), RemoteClientApproval::PeerLookUp {},
                                                     [this] (const juce::String& peer, RemoteClientApproval::AnswerCallback answer)
                                                     {
                                                         asked.add (peer);
                                                         answers.push_back (std::move (answer)); // never answered
                                                     });
            // One hour, far longer than a test runs, so that no question ends by timing out and
            // frees a place.
            server->approval.setQuestionTimeout (3600 * 1000);
        }

        static constexpr uid_t acceptedUser = 65500;
        // Has to be the same text the server uses for a local peer, here "local user 65500", or
        // the stored decision would not be found.
        static juce::String acceptedUserKey()  { return "local user " + juce::String (acceptedUser); }

        int port() const    { return server->controller.getTcpPort(); }

        bool waitForWaitingSockets (int count)
        {
            return pumpMessagesUntil ([&] { return server->controller.getNumPendingSockets() >= count; });
        }

        /** The accepted machine connects, announces itself and leaves, again and again: how often it got in. */
        int connectTheAcceptedMachine()
        {
            int admitted = 0;

            for (int i = 0; i < attempts; ++i)
            {
                // A new id for each round, so that a node left over from the round before cannot
                // be taken for this one.
                const auto id = makeUniqueNodeId();
                auto socket = remote::connect (port());

                if (socket == nullptr)
                    continue;

                const auto frame = announceFrame (id);
                socket->write (frame.data(), (int) frame.size());

                // A refused socket is closed at once.
                const auto in = pumpMessagesUntil ([&] { return isConnectedNode (server->controller, id) || peerHasClosed (*socket, 0); });

                // The wait ends when the node is in, when the server has closed the socket, or
                // when time runs out. Only the first counts as admitted.
                if (! in || ! isConnectedNode (server->controller, id))
                    break; // refused once is enough to tell

                ++admitted;
                socket.reset();
                // Waits until the server has dropped the node, so that the rounds do not overlap.
                pumpMessagesUntil ([&] { return ! isConnectedNode (server->controller, id); });
            }

            return admitted;
        }

        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        juce::StringArray asked;
        std::vector<RemoteClientApproval::AnswerCallback> answers;
        // Declared last so that it is destroyed first: its asker writes to asked and answers,
        // which must still exist.
        std::unique_ptr<DeviceServer> server;
    };

    /** The other machine has this many addresses more. */
    template <int numAddresses>
    struct RememberedClientBudgetOfManyAddresses : public RememberedClientBudget
    {
        void SetUp() override
        {
            RememberedClientBudget::SetUp();

            if (IsSkipped())
                return;

            if (! remote::isAvailable())
                GTEST_SKIP() << "needs the test network's second machine";

            if ((aliases = remote::addAddresses (numAddresses)).isEmpty())
                GTEST_SKIP() << "adding addresses to the other machine needs root";
        }

        juce::StringArray aliases;
    };

    using SixteenAddresses = RememberedClientBudgetOfManyAddresses<16>;
    using ThirtyTwoAddresses = RememberedClientBudgetOfManyAddresses<32>;

    /** Sockets of the other machine that reconnect from their address whenever the server closes them,
        never sending anything, until this object goes.
    */
    struct ReconnectingSilentSources
    {
        ReconnectingSilentSources (const juce::StringArray& addresses, int port)
            : thread ([this, addresses, port]
              {
                  remote::run ([&]
                  {
                      // One entry per address. An entry stays null after a failed connect, which
                      // makes the next pass try that address again.
                      std::vector<std::unique_ptr<remote::Socket>> held ((size_t) addresses.size());

                      while (! stop)
                      {
                          for (int i = 0; i < addresses.size(); ++i)
                          {
                              auto& socket = held[(size_t) i];

                              if (socket == nullptr || socket->isClosedByServer())
                              {
                                  auto fresh = remote::connectFrom (addresses[i], port, 1);
                                  socket = fresh.empty() ? nullptr : std::move (fresh.front());
                                  // Counts attempts, including those that failed.
                                  ++connects;
                              }
                          }

                          std::this_thread::sleep_for (std::chrono::milliseconds (5));
                      }
                  });
              })
        {
        }

        ~ReconnectingSilentSources()
        {
            // The loop looks at the flag once per pass, so join returns after the current pass.
            // The sockets close when the thread's function ends.
            stop = true;
            thread.join();
        }

        std::atomic<bool> stop { false };
        std::atomic<int> connects { 0 };
        // Declared after the flag and the counter, because the thread starts as soon as it is
        // constructed and uses both.
        std::thread thread;
    };
}

TEST_F (SixteenAddresses, SixteenAddressesThatEachHoldOneSocketThatSentOneByteDoNotKeepTheAcceptedMachineOut)
{
    std::vector<std::unique_ptr<remote::Socket>> attack;

    for (const auto& alias : aliases)
    {
        auto sockets = remote::connectFrom (alias, port(), 1);
        ASSERT_EQ (sockets.size(), 1u);
        // One byte is not a whole announcement, so the socket stays among the waiting ones. With
        // MSG_NOSIGNAL a send to a closed socket fails with an error instead of ending the test by
        // SIGPIPE.
        ASSERT_EQ (::send (sockets.front()->fd, "x", 1, MSG_NOSIGNAL), 1);
        attack.push_back (std::move (sockets.front()));
    }

    ASSERT_TRUE (waitForWaitingSockets (16));

    // Started after the places are filled, so that only refusals from the accepted machine's
    // rounds are counted.
    LogCapture log;
    EXPECT_EQ (connectTheAcceptedMachine(), attempts);
    EXPECT_EQ (log.countStartingWith ("Refusing connection from 198.51.100.2:"), 0);
}

TEST_F (ThirtyTwoAddresses, ThirtyTwoSilentSourcesThatReconnectDoNotKeepTheAcceptedMachineOut)
{
    ReconnectingSilentSources attack (aliases, port());
    ASSERT_TRUE (waitForWaitingSockets (16));
    // The first pass over 32 addresses brings the counter to 32, so 33 is the first value that
    // shows a source connecting again.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return attack.connects > 32; })) << "the sources are turning over";

    EXPECT_EQ (connectTheAcceptedMachine(), attempts);
}

// Anonymous sources with one place each give their places up in turn: a new machine that arrives when
// every place is held still waits for its question, and the oldest waiting socket gives way.
TEST_F (ThirtyTwoAddresses, ANewMachineTakesTheOldestWaitingPlaceFromSixteenThatHoldOneEach)
{
    std::vector<std::unique_ptr<remote::Socket>> attack;

    for (int i = 0; i < 16; ++i)
    {
        auto sockets = remote::connectFrom (aliases[i], port(), 1);
        ASSERT_EQ (sockets.size(), 1u);
        ASSERT_EQ (::send (sockets.front()->fd, "x", 1, MSG_NOSIGNAL), 1);
        attack.push_back (std::move (sockets.front()));
        // Waiting after each connect fixes the order of arrival: attack[0] is the oldest, which
        // the rounds below rely on.
        ASSERT_TRUE (waitForWaitingSockets (i + 1)) << "in arrival order";
    }

    // Each round brings one newcomer and should cost the oldest socket its place: round 0 connects
    // from aliases[16] and closes attack[0], round 1 connects from aliases[17] and closes
    // attack[1]. From round 1 on, attack.back() is the newcomer of the round before.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto newcomer = remote::connectFrom (aliases[16 + round], port(), 1);
        ASSERT_EQ (newcomer.size(), 1u);
        ASSERT_EQ (::send (newcomer.front()->fd, "x", 1, MSG_NOSIGNAL), 1);
        // This wait comes before the two checks below, so that they look at the sockets after the
        // server has made its choice.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return attack[(size_t) round]->isClosedByServer(); })) << "the oldest waiting one gave way";
        EXPECT_FALSE (newcomer.front()->isClosedByServer()) << "the newcomer was not refused";
        EXPECT_FALSE (attack.back()->isClosedByServer()) << "the youngest stays";
        attack.push_back (std::move (newcomer.front()));
    }

    // One socket went for each that came, so the number is the same as before the rounds.
    EXPECT_EQ (server->controller.getNumPendingSockets(), 16);
}

TEST_F (RememberedClientBudget, SixteenLocalUsersThatEachHoldOneSocketDoNotKeepTheAcceptedUserOut)
{
    if (! OtherUserConnection::canChangeUser())
        GTEST_SKIP() << "changing user needs root";

    std::vector<std::unique_ptr<OtherUserConnection>> attack;

    // Counting down gives each connection a user of its own. The range must not reach
    // acceptedUser, who would then hold a waiting place as well.
    for (uid_t user = OtherUserConnection::nobody; attack.size() < 16; --user)
    {
        attack.push_back (std::make_unique<OtherUserConnection> (port(), user, 1, "x"));
        ASSERT_TRUE (attack.back()->isConnected());
    }

    ASSERT_TRUE (waitForWaitingSockets (16));

    // Needed before the loop, since the wait inside it also ends on a refusal in the log instead
    // of running until it gives up.
    LogCapture log;
    int admitted = 0;

    for (int i = 0; i < attempts; ++i)
    {
        const auto id = makeUniqueNodeId();
        const auto frame = announceFrame (id);
        auto client = std::make_unique<OtherUserConnection> (port(), acceptedUser, 1, std::string (frame.begin(), frame.end()));
        ASSERT_TRUE (client->isConnected());

        // Only the first refusal is written: refused once is enough to tell.
        if (! pumpMessagesUntil ([&] { return isConnectedNode (server->controller, id)
                                              || log.countStartingWith ("Refusing connection from 127.0.0.1 (user 65500)") > 0; })
             || ! isConnectedNode (server->controller, id))
            break;

        ++admitted;
        client.reset();
        pumpMessagesUntil ([&] { return ! isConnectedNode (server->controller, id); });
    }

    EXPECT_EQ (admitted, attempts);
    EXPECT_EQ (log.countStartingWith ("Refusing connection from 127.0.0.1 (user 65500)"), 0);
}
