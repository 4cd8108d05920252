#include "tests/support/network/RawPeer.h"

#include <gtest/gtest.h>

using namespace maronel::network;
using namespace tavra::test;

namespace
{
    struct NodeTableChurnTest : public PrivateNetworkTest
    {
        int countConnectedNodes() const
        {
            int count = 0;
            server->getNodeStateManager().forEachNode ([&count] (INode& node) { count += node.isConnected() ? 1 : 0; });
            return count;
        }

        static constexpr int cap = 16;
        std::unique_ptr<NetworkController> server = startServer ([] (auto& config) { config.nodeLimits.maximumUnconnectedNodes = cap; });
        int made = 0, lost = 0;
    };
}

// Clients that announce themselves over TCP and leave: some are gone before their Announce is handled,
// some after they were taken in. Neither kind may pile up nodes.
TEST_F (NodeTableChurnTest, ClientsThatAnnounceAndLeaveLeaveNoMoreNodesThanTheCap)
{
    server->setConnectionMadeCallback ([this] (int) { ++made; });
    server->setConnectionLostCallback ([this] (int) { ++lost; });
    const auto port = server->getTcpPort();

    for (int i = 0; i < 200; ++i)
    {
        RawPeer peer (port);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return made == i + 1; }));
        peer.announce (makeUniqueNodeId()); // and closes at once
    }

    for (int i = 0; i < 50; ++i)
    {
        const auto id = makeUniqueNodeId();
        RawPeer peer (port);
        ASSERT_TRUE (peer.announce (id));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedNode (*server, id); }));
    }

    const auto stayingId = makeUniqueNodeId();
    RawPeer staying (port);
    ASSERT_TRUE (staying.announce (stayingId));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isConnectedNode (*server, stayingId) && lost == made - 1; }));
    ASSERT_TRUE (pumpPostedMessages()); // the last Announces read have been handled

    EXPECT_EQ (countConnectedNodes(), 1) << "a node counts as connected only over a connection that is open";
    EXPECT_LE (server->getNodeStateManager().getNumNodes(), cap + 1);
    EXPECT_TRUE (isConnectedNode (*server, stayingId));
}
