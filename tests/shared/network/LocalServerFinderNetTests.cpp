#include "shared/network/controller/NetworkController.h"
#include "shared/network/discovery/LocalServerFinder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/network/OtherUserListener.h"
#include "tests/support/network/PlantedFifo.h"
#include "tests/support/network/TestNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace maronel::network;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;
using tavra::test::pumpPostedMessages;
using tavra::test::waitUntil;

namespace
{
    /** Connects every node the table reports, as the control program connects its local servers. */
    struct ConnectEveryNode : INodeStateManager::Listener
    {
        explicit ConnectEveryNode (NodeStateManager& t) : table (t)    { table.addListener (this); }
        ~ConnectEveryNode() override                                  { table.removeListener (this); }

        void nodeAdded (INode* node) override       { ++added; node->connect(); }
        void nodeUpdated (INode* node) override     { node->connect(); }

        NodeStateManager& table;
        int added = 0;
    };

    /** A server that DNS-SD cannot show the client: it advertises a service type the client does not browse. */
    struct Server
    {
        explicit Server (juce::int64 id)
            : controller (tavra::test::makeControllerConfig (tavra::test::makeUniqueServiceType(), 200), { id, NodeType::Server, "MDM (here)" })
        {
            controller.start();
        }

        LocalServerRecord::Entry entry() const     { return { controller.getNodeInfo().id, controller.getTcpPort(), controller.getNodeInfo().name }; }

        NetworkController controller;
    };

    struct LocalServerFinderNetTest : ::testing::Test
    {
        LocalServerFinderNetTest()
        {
            ::chmod (folder.getFolder().getFullPathName().toRawUTF8(), 0700);
            client.start();
        }

        bool isConnectedTo (const Server& server)
        {
            auto* node = client.getNodeStateManager().getNode (server.controller.getNodeInfo().id);
            return node != nullptr && node->isConnected() && node->getSocketAddress().port == server.controller.getTcpPort();
        }

        tavra::test::TemporaryFolder folder;
        LocalServerRecord record { folder.getChildFile (LocalServerRecord::fileName) };
        const juce::int64 serverId = tavra::test::makeUniqueNodeId();
        NetworkController client { tavra::test::makeControllerConfig (tavra::test::makeUniqueServiceType(), 200),
                                   { tavra::test::makeUniqueNodeId(), NodeType::ControlClient, "client" } };
        ConnectEveryNode connector { client.getNodeStateManager() };
        LocalServerFinder finder { client.getNodeStateManager(), record };
    };
}

TEST_F (LocalServerFinderNetTest, ConnectsThisUsersServerFromItsRecordWhereDnsSdShowsNone)
{
    auto server = std::make_unique<Server> (serverId);
    finder.start();
    pumpMessagesFor (2 * LocalServerFinder::checkIntervalMs);
    EXPECT_EQ (client.getNodeStateManager().getNumNodes(), 0) << "no record, no server";

    ASSERT_TRUE (record.publish (server->entry()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedTo (*server); }));
    EXPECT_TRUE (client.getServerDiscovery().getServers().empty());
    EXPECT_EQ (client.getNodeStateManager().getNode (serverId)->getAddress(), "127.0.0.1");
    EXPECT_FALSE (finder.isLooking()) << "nothing to look for while the server is connected";

    // It restarts on another port and records that: the client follows it there.
    const auto oldPort = server->controller.getTcpPort();
    record.withdraw (oldPort);
    server.reset();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return finder.isLooking(); }));

    server = std::make_unique<Server> (serverId);
    ASSERT_TRUE (record.publish (server->entry()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedTo (*server); }));
    EXPECT_EQ (client.getNodeStateManager().getNumNodes(), 1);
    EXPECT_EQ (connector.added, 1) << "a server found again is moved, not added again";
}

// A server that crashed leaves its record behind, naming a port that anybody may take next: another
// user's program that poses as the server, or one of this user's. Only the process that wrote the
// record, listening there as this user, is the server.
TEST_F (LocalServerFinderNetTest, ARecordWhoseServerHasGoneIsRemovedAndWhoeverHasItsPortNowIsNeverTried)
{
    tavra::test::LogCapture log;
    finder.start();

    struct Case
    {
        const char* what;
        bool needsRoot;
        std::function<std::shared_ptr<void> (int port)> takePort; // holds what listens there
        std::function<int()> processId;
    };

    const auto thisProcess = [] { return (int) ::getpid(); };
    const auto listenHere = [] (int port) -> std::shared_ptr<void>
    {
        auto socket = std::make_shared<juce::StreamingSocket>();
        EXPECT_TRUE (socket->createListener (port, "127.0.0.1"));
        return socket;
    };

    const Case cases[] {
        { "nothing listens on its port",                  false, [] (int) { return std::shared_ptr<void>(); }, thisProcess },
        { "this user listens there, the recorded process has ended", false, listenHere, []
          {
              const auto child = ::fork();

              if (child == 0)
                  ::_exit (0);

              ::waitpid (child, nullptr, 0);
              return (int) child;
          } },
        { "this user listens there, not the recorded process", false, listenHere, [] { return (int) ::getppid(); } },
        { "another user listens on its port",             true,  [] (int port)
          {
              auto other = std::make_shared<tavra::test::OtherUserListener> (port);
              EXPECT_TRUE (other->isListening());
              return std::shared_ptr<void> (other);
          }, thisProcess },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.needsRoot && ! tavra::test::OtherUserProcess::canChangeUser())
            continue; // changing user needs root

        // The server's record as it crashed, its port given up.
        int port = 0;
        {
            Server crashed (serverId);
            port = crashed.controller.getTcpPort();
            auto entry = crashed.entry();
            entry.processId = c.processId();
            ASSERT_TRUE (record.publish (entry));
        }

        const auto taken = c.takePort (port);
        log.clear();
        finder.check();

        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! record.getFile().exists(); }));
        EXPECT_EQ (log.countStartingWith ("Removed the record of a device server that has gone: "), 1);
        pumpPostedMessages();
        EXPECT_EQ (client.getNodeStateManager().getNumNodes(), 0);
        EXPECT_EQ (log.countStartingWith ("This user's device server listens at"), 0);
    }

    // The server, back, is found by its new record.
    Server server (serverId);
    ASSERT_TRUE (record.publish (server.entry()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedTo (server); }));
}

// A look made while the server was up is answered on the message thread later, when a loaded machine
// gets to it: by then the server may have crashed. The look asked for after that is the one that counts.
TEST_F (LocalServerFinderNetTest, AServerThatWentAfterALookFoundItIsNeverOfferedOnceALaterLookIsAsked)
{
    tavra::test::LogCapture log;
    finder.start();
    ASSERT_TRUE (waitUntil ([&] { return finder.getLooksMade() >= 1; }));
    ASSERT_TRUE (pumpPostedMessages());

    {
        Server crashed (serverId);
        ASSERT_TRUE (record.publish (crashed.entry()));
        const auto before = finder.getLooksMade();
        finder.check();
        ASSERT_TRUE (waitUntil ([&] { return finder.getLooksMade() > before; })) << "the look that finds it up";
    }

    log.clear();
    finder.check();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! record.getFile().exists(); }));
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (client.getNodeStateManager().getNumNodes(), 0);
    EXPECT_EQ (log.countStartingWith ("This user's device server listens at"), 0);
}

// Opening a FIFO as a file waits for a writer: the message thread must never be the one that waits.
TEST_F (LocalServerFinderNetTest, AFifoAtTheRecordsPathNeverHoldsTheMessageThread)
{
    tavra::test::PlantedFifo fifo (record.getFile());
    ASSERT_TRUE (fifo.isMade());
    std::atomic<bool> answered { false };

    finder.start();
    pumpMessagesFor (2 * LocalServerFinder::checkIntervalMs);
    juce::MessageManager::callAsync ([&] { answered = true; });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return answered.load(); }));
    EXPECT_FALSE (fifo.wasReaderStuck()) << "the message thread waited on the FIFO";
    EXPECT_EQ (client.getNodeStateManager().getNumNodes(), 0);

    // A record put in its place is read.
    ASSERT_TRUE (record.getFile().deleteFile());
    Server server (serverId);
    ASSERT_TRUE (record.publish (server.entry()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedTo (server); }));
}
