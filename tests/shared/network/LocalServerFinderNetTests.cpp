#include "shared/network/controller/NetworkController.h"
#include "shared/network/discovery/LocalServerFinder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/network/TestNetwork.h"

#include <gtest/gtest.h>

#include <memory>

using namespace maronel::network;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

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

TEST_F (LocalServerFinderNetTest, TriesARecordedServerThatDoesNotAnswerOnceUntilTheRecordChanges)
{
    // A port that was just given up: nothing listens there.
    int deadPort = 0;
    {
        juce::StreamingSocket socket;
        ASSERT_TRUE (socket.createListener (0, "127.0.0.1"));
        deadPort = socket.getBoundPort();
    }

    tavra::test::LogCapture log;
    ASSERT_TRUE (record.publish ({ serverId, deadPort, "MDM (gone)" }));
    finder.start();
    pumpMessagesFor (4 * LocalServerFinder::checkIntervalMs);

    EXPECT_EQ (log.count ("Failed connection to: 127.0.0.1:" + juce::String (deadPort)), 1);
    EXPECT_TRUE (finder.isLooking());

    Server server (serverId);
    ASSERT_TRUE (record.publish (server.entry()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedTo (server); }));
}
