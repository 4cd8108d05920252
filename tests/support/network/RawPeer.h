#pragma once

#include "shared/network/controller/NetworkController.h"
#include "shared/network/messages/AnnounceMessage.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/network/ControllerTestSupport.h"
#include "tests/support/network/TcpTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <vector>

// A server controller and peers that speak its framing by hand, for doing what no well-behaved node does.
namespace tavra::test
{
    /** A test that needs the private test network (scripts/with-test-network.sh); skipped elsewhere. */
    struct PrivateNetworkTest : public ::testing::Test
    {
        void SetUp() override
        {
            if (hasDefaultRoute())
                GTEST_SKIP() << "needs the private test network (scripts/with-test-network.sh)";
        }
    };

    /** One frame carrying the message, as a TcpConnection sends it. */
    inline std::vector<juce::uint8> frameOf (const maronel::network::BaseMessage& message)
    {
        maronel::network::Packet packet (0, maronel::network::Packet::tcpTransport);
        packet.writeMessage (message, (size_t) maronel::network::NetworkController::maximumTcpMessageSize);
        return framedBlock (blockWithPayload ({ packet.data.begin(), packet.data.begin() + packet.size }));
    }

    inline std::vector<juce::uint8> announceFrame (juce::int64 nodeId)
    {
        maronel::network::AnnounceMessage announce;
        announce.nodeId = nodeId;
        announce.nodeType = maronel::network::NodeType::ControlClient;
        announce.name = "raw peer";
        return frameOf (announce);
    }

    /** A device server's controller on a service type of its own, started; null outside the test network. */
    inline std::unique_ptr<maronel::network::NetworkController> startServer (
        const std::function<void (maronel::network::NetworkControllerConfig&)>& changeConfig = {})
    {
        auto config = makeControllerConfig (makeUniqueServiceType(), 200);
        config.udpPort = 0;

        if (changeConfig != nullptr)
            changeConfig (config);

        auto server = std::make_unique<maronel::network::NetworkController> (
            config, maronel::network::NodeInfo { makeUniqueNodeId(), maronel::network::NodeType::Server, "MDM (test)" });
        EXPECT_TRUE (server->start());
        return server;
    }

    inline bool isConnectedNode (maronel::network::NetworkController& server, juce::int64 nodeId)
    {
        auto* node = server.getNodeStateManager().getNode (nodeId);
        return node != nullptr && node->isConnected();
    }

    /** A plain socket connected to a server on this machine. */
    class RawPeer
    {
    public:
        explicit RawPeer (int port)     { EXPECT_TRUE (socket.connect ("127.0.0.1", port, waitLimitMs)); }

        /** Sends all the bytes, waiting while the socket's buffer is full; false once the server has gone. */
        bool send (const std::vector<juce::uint8>& bytes)
        {
            size_t sent = 0;

            while (sent < bytes.size())
            {
                const auto n = ::send (socket.getRawSocketHandle(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

                if (n <= 0)
                    return false;

                sent += (size_t) n;
            }

            return true;
        }

        /** Sends what the socket's buffer takes now; the number of bytes taken. */
        size_t sendWithoutWaiting (const juce::uint8* bytes, size_t numBytes)
        {
            const auto n = ::send (socket.getRawSocketHandle(), bytes, numBytes, MSG_NOSIGNAL | MSG_DONTWAIT);
            return n > 0 ? (size_t) n : 0;
        }

        bool announce (juce::int64 nodeId)      { return send (announceFrame (nodeId)); }

        /** Reads and discards what the server has sent; false once it has closed the connection. Never
            waits: the server closes connections on its message thread, which the caller runs.
        */
        bool isOpen()
        {
            for (;;)
            {
                const auto ready = socket.waitUntilReady (true, 0);

                if (ready == 0)
                    return true;

                juce::uint8 bytes[4096];

                if (ready < 0 || ::recv (socket.getRawSocketHandle(), bytes, sizeof (bytes), MSG_DONTWAIT) <= 0)
                    return false;
            }
        }

        /** Runs the message loop until the server has closed the connection; false if it has not. */
        bool waitUntilClosedByServer()      { return pumpMessagesUntil ([this] { return ! isOpen(); }); }

        /** Sends the bytes as the socket takes them while running the message loop, so that a server in
            this process reads them; false if they do not all go.
        */
        bool sendWhilePumping (const std::vector<juce::uint8>& bytes)
        {
            size_t sent = 0;
            return pumpMessagesUntil ([&]
            {
                sent += sendWithoutWaiting (bytes.data() + sent, bytes.size() - sent);
                return sent == bytes.size();
            });
        }

        juce::StreamingSocket socket;
    };
}
