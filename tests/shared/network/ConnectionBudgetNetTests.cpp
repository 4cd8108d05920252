#include "shared/network/logging/MaronelLogger.h"
#include "shared/network/tcp/ConnectionServer.h"

#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/network/RawPeer.h"
#include "tests/support/network/RemoteMachine.h"
#include "tests/support/network/TcpTestSupport.h"
#include "tests/support/network/TestNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace maronel::network;
using namespace tavra::test;

// What an attacker on another machine spends: sockets from addresses of its own, and connects it resets.
namespace
{
    constexpr int neverMs = 3600 * 1000;

    class RecordingManager : public ConnectionManager
    {
    public:
        void configureConnection (Connection& connection) override   { connection.setDispatcher (&dispatcher); }

        RecordingDispatcher dispatcher;
    };

    /** A device server's listener: this user's peers and the accepted machine get in, every other
        machine waits for a question that nobody answers.
    */
    struct ApprovingNode
    {
        explicit ApprovingNode (const juce::String& acceptedMachine = remote::peerAddress)
            : server (manager, [acceptedMachine] (juce::StreamingSocket* socket)
                      {
                          return isPeerOnThisMachine (*socket) || socket->getHostName() == acceptedMachine
                                     ? CONNECTION_ACCEPTED : CONNECTION_PENDING;
                      })
        {
            EXPECT_TRUE (server.startListening ([] (Connection* c) { return c->getConnectionId(); }, [] (int) {}));
        }

        RecordingManager manager;
        ConnectionServer server;
    };

    int countClosed (const std::vector<std::unique_ptr<remote::Socket>>& sockets)
    {
        return (int) std::count_if (sockets.begin(), sockets.end(), [] (auto& s) { return s->isClosedByServer(); });
    }

    /** Connects and resets at once, count times, from the other machine's own address. */
    void connectAndReset (int port, int count)
    {
        remote::run ([&]
        {
            const auto server = remote::ipv4 (remote::serverAddress, port);

            for (int i = 0; i < count; ++i)
            {
                const auto fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const linger reset { 1, 0 };
                ::setsockopt (fd, SOL_SOCKET, SO_LINGER, &reset, sizeof (reset));
                ::connect (fd, (const sockaddr*) &server, sizeof (server));
                ::close (fd);
            }
        });
    }

    struct ConnectionBudget : public PrivateNetworkTest
    {
        void SetUp() override
        {
            PrivateNetworkTest::SetUp();

            if (! IsSkipped() && ! remote::isAvailable())
                GTEST_SKIP() << "needs the test network's second machine";
        }
    };

    /** The other machine has eight addresses more, as an attacker's machine may. */
    struct ConnectionBudgetOfManyAddresses : public ConnectionBudget
    {
        void SetUp() override
        {
            ConnectionBudget::SetUp();

            if (! IsSkipped() && (aliases = remote::addAddresses (8)).isEmpty())
                GTEST_SKIP() << "adding addresses to the other machine needs root";
        }

        juce::StringArray aliases;
    };
}

// 96 silent sockets from 8 addresses of one attacker take every waiting place of other machines; the
// machine the user accepted still gets in, every time it connects.
TEST_F (ConnectionBudgetOfManyAddresses, AnAcceptedMachineConnectsEveryTimeWhileAnotherFillsTheWaitingPlacesFromEightAddresses)
{
    LogCapture log;
    ApprovingNode node;
    node.server.setLimits ({ .silentPendingMs = neverMs }); // the attacker's places are held, not timed out
    const auto limits = node.server.getLimits();

    std::vector<std::unique_ptr<remote::Socket>> attack;

    for (const auto& alias : aliases)
        for (auto& socket : remote::connectFrom (alias, node.server.getBoundPort(), 12))
            attack.push_back (std::move (socket));

    ASSERT_EQ (attack.size(), 96u);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countClosed (attack) == 96 - limits.maximumPendingRemote; }));
    ASSERT_EQ (node.server.getNumPendingSockets(), limits.maximumPendingRemote);

    std::vector<std::unique_ptr<juce::StreamingSocket>> accepted;

    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        SCOPED_TRACE (attempt);
        accepted.push_back (remote::connect (node.server.getBoundPort()));
        ASSERT_NE (accepted.back(), nullptr);
        ASSERT_TRUE (writeAll (*accepted.back(), framedBlock (blockWithPayload ({ (juce::uint8) attempt }))));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return node.manager.dispatcher.size() == (size_t) attempt; }));
    }

    EXPECT_EQ (log.countStartingWith ("Refusing connection from 198.51.100.2"), 0);
}

// The waiting places of anonymous peers are shared per address: one that holds them all gives them up
// to a newcomer down to an even share, and no address at its share takes another's.
TEST_F (ConnectionBudgetOfManyAddresses, AnAddressThatHoldsEveryWaitingPlaceGivesThemUpToAnotherDownToAnEvenShare)
{
    ApprovingNode node;
    node.server.setLimits ({ .maximumPendingRemote = 4, .maximumPendingPerAddress = 4, .silentPendingMs = neverMs });
    const auto port = node.server.getBoundPort();

    auto first = remote::connectFrom (aliases[0], port, 4);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return node.server.getNumPendingSockets() == 4; }));

    auto second = remote::connectFrom (aliases[1], port, 3);
    ASSERT_EQ (second.size(), 3u);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return second[2]->isClosedByServer(); })) << "at its share it takes nothing more";
    EXPECT_TRUE (first[0]->isClosedByServer() && first[1]->isClosedByServer()) << "the oldest places went";
    EXPECT_FALSE (first[2]->isClosedByServer() || first[3]->isClosedByServer());
    EXPECT_FALSE (second[0]->isClosedByServer() || second[1]->isClosedByServer());

    auto again = remote::connectFrom (aliases[0], port, 1);
    ASSERT_EQ (again.size(), 1u);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return again[0]->isClosedByServer(); }));
    EXPECT_FALSE (second[0]->isClosedByServer() || second[1]->isClosedByServer()) << "nor does the first take them back";
    EXPECT_EQ (node.server.getNumPendingSockets(), 4);
}

TEST_F (ConnectionBudget, AWaitingSocketThatSendsNothingGivesItsPlaceUpAndOneThatSpokeStays)
{
    LogCapture log;
    ApprovingNode node (juce::String {}); // the other machine is not accepted: its sockets wait
    node.server.setLimits ({ .silentPendingMs = 300 });

    auto silent = remote::connect (node.server.getBoundPort());
    auto speaking = remote::connect (node.server.getBoundPort());
    ASSERT_TRUE (silent != nullptr && speaking != nullptr);
    ASSERT_TRUE (writeAll (*speaking, framedBlock (blockWithPayload ({ 1 }))));

    EXPECT_TRUE (peerHasClosed (*silent));
    EXPECT_EQ (log.count ("Dropping waiting connection from 198.51.100.2: nothing sent within 300 ms"), 1);

    pumpMessagesFor (600);
    EXPECT_FALSE (peerHasClosed (*speaking, 0));
    EXPECT_EQ (node.server.getNumPendingSockets(), 1);
}

// A machine that connects and resets as fast as it can writes a few lines, not one per attempt.
TEST_F (ConnectionBudget, AConnectAndResetFloodFromAnotherMachineAddsAFewLinesToTheLog)
{
    TemporaryFolder config;
    const auto* previous = std::getenv ("XDG_CONFIG_HOME");
    const std::string previousValue = previous != nullptr ? previous : "";
    ::setenv ("XDG_CONFIG_HOME", config.getFolder().getFullPathName().toRawUTF8(), 1);

    juce::int64 growth = 0;
    juce::String written;

    {
        shared::MaronelLogger logger ("com.maronel.tavra", "MDM_Log_", "flood");
        const auto logFile = logger.getLogFile();
        const auto before = logFile.getSize();

        {
            ApprovingNode node (juce::String {}); // the other machine is not accepted: every socket waits for a question
            connectAndReset (node.server.getBoundPort(), 4000);

            // This user's client, connected after the flood, is taken after every socket of it.
            auto marker = std::make_unique<juce::StreamingSocket>();
            ASSERT_TRUE (marker->connect ("127.0.0.1", node.server.getBoundPort(), waitLimitMs));
            ASSERT_TRUE (writeAll (*marker, framedBlock (blockWithPayload ({ 7 }))));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return node.manager.dispatcher.size() == 1; }));
            EXPECT_TRUE (pumpMessagesUntil ([&] { return node.server.getNumPendingSockets() == 0; }));
        }

        growth = logFile.getSize() - before;
        written = logFile.loadFileAsString();
    }

    if (previous != nullptr)
        ::setenv ("XDG_CONFIG_HOME", previousValue.c_str(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");

    EXPECT_LT (growth, 4 * 1024) << written.getLastCharacters (2000);
    EXPECT_TRUE (written.contains ("more connection attempts from")) << "the attempts are counted";
}
