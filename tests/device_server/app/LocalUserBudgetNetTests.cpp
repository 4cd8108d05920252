#include "device_server/app/RemoteClientApproval.h"

#include "tests/device_server/app/DeviceServerFixture.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/network/OtherUserConnection.h"
#include "tests/support/network/RawPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace maronel::network;
using namespace tavra::test;

namespace
{
    constexpr int neverMs = 3600 * 1000;

    /** A device server whose approval asks nobody (questions stay open) and records who it asked about. */
    struct BudgetTest : public PrivateNetworkTest
    {
        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        juce::StringArray asked;
        std::vector<RemoteClientApproval::AnswerCallback> answers;
        DeviceServer server { makeUniqueServiceType(), {}, [this] (const juce::String& peer, RemoteClientApproval::AnswerCallback answer)
                              {
                                  asked.add (peer);
                                  answers.push_back (std::move (answer));
                              } };

        BudgetTest()    { server.approval.setQuestionTimeout (neverMs); }

        /** A client of this user that connects straight to the server, as the control program does through
            the server's record, and mirrors its tree.
        */
        std::unique_ptr<TestClient> connectClient()
        {
            auto client = std::make_unique<TestClient> (makeUniqueServiceType(), makeUniqueNodeId());
            const SocketAddress address { juce::IPAddress::local(), (juce::uint16) server.controller.getTcpPort() };
            client->controller.getNodeStateManager().createAndAddNode (address, server.controller.getNodeInfo().id,
                                                                        NodeType::Server, "MDM (test)");
            return client;
        }

        bool hasTree (const TestClient& client) const
        {
            const auto mirror = client.getFirstMirror();
            return mirror.isValid() && mirror.isEquivalentTo (server.server.getNodeTree());
        }

        /** Connects a client and waits for its tree. */
        bool aClientGetsItsTree()
        {
            auto client = connectClient();
            return pumpMessagesUntil ([&] { return hasTree (*client); });
        }
    };
}

// Another account's program opens a thousand loopback connections and says nothing: it uses up the
// places of its own user, never this user's, nor those of a third account.
TEST_F (BudgetTest, AnotherUsersSilentSocketsLeaveThisUsersClientAndAThirdUserTheirPlaces)
{
    if (! OtherUserConnection::canChangeUser())
        GTEST_SKIP() << "changing user needs root";

    LogCapture log;
    constexpr int floodSize = 1000;

    OtherUserConnection flood (server.controller.getTcpPort(), OtherUserConnection::nobody, floodSize);
    ASSERT_TRUE (flood.isConnected());

    // The flood's refusals are one line, the rest of the minute counted. This user's client connects
    // after every socket of the flood, so the server takes it after them.
    const auto refusal = "Refusing connection from 127.0.0.1 (user 65534): too many connections waiting";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.count (refusal) == 1; }));

    EXPECT_TRUE (aClientGetsItsTree()) << "this user's client, during the flood";

    // A third account's client waits for its own question, which comes once the first is answered.
    OtherUserConnection third (server.controller.getTcpPort(), OtherUserConnection::anotherUser);
    ASSERT_TRUE (third.isConnected());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.approval.getNumWaitingAddresses() == 1; }));
    ASSERT_EQ (asked, juce::StringArray ("local user 65534"));
    answers.front() (RemoteClientApproval::deny);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return asked.size() == 2; }));
    EXPECT_EQ (asked[1], "local user 65533");

    EXPECT_EQ (log.count (refusal), 1) << "counted, not repeated";
    EXPECT_EQ (log.countStartingWith ("Refusing connection from 127.0.0.1: "), 0) << "this user's peers are refused for nothing";
}

// This user's own processes open silent sockets, 150 a second, 1500 in all: the oldest ones give way,
// and a client that announces itself gets its tree each time it tries.
TEST_F (BudgetTest, ThisUsersSilentSocketsOpenedAtAHundredAndFiftyASecondNeverKeepItsClientFromItsTree)
{
    constexpr int floodSize = 1500, perSecond = 150;
    const auto port = server.controller.getTcpPort();
    std::atomic<int> opened { 0 };
    std::atomic<bool> stop { false };

    std::thread flood ([&]
    {
        std::vector<std::unique_ptr<juce::StreamingSocket>> held;
        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (int i = 0; i < floodSize && ! stop; ++i)
        {
            // Paced by the clock, not by sleeps: a late thread catches up as a busy client would.
            while (! stop && juce::Time::getMillisecondCounterHiRes() - start < i * 1000.0 / perSecond)
                juce::Thread::sleep (1);

            auto socket = std::make_unique<juce::StreamingSocket>();

            if (socket->connect ("127.0.0.1", port, 1000))
                held.push_back (std::move (socket));

            opened = i + 1;
        }
    });

    struct Stop { std::atomic<bool>& stop; std::thread& thread; ~Stop() { stop = true; thread.join(); } } joinOnEveryWayOut { stop, flood };

    for (const auto at : { floodSize / 5, floodSize / 2, floodSize * 4 / 5 })
    {
        ASSERT_TRUE (pumpMessagesUntil ([&] { return opened >= at; }));
        EXPECT_TRUE (aClientGetsItsTree()) << "a client that started after " << at << " silent sockets";
    }
}
