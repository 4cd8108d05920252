#include "device_server/app/RemoteClientApproval.h"
#include "shared/model/state/StateFile.h"

#include "tests/device_server/app/DeviceServerFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/network/RawPeer.h"
#include "tests/support/network/RemoteMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>

using namespace maronel::network;
using namespace tavra::test;

// Another machine opens and closes sockets without end while the state file holds many decisions: the
// file is read when it changes, never for each socket, so this user's clients are served as ever.
namespace
{
    /** A state file of that many remote-client decisions, each with a name of that length, as the
        device server writes it.
    */
    void writeStateFile (const juce::File& file, int numEntries, int nameLength)
    {
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Tavra>\r\n  <RemoteClients>\r\n";
        const auto name = juce::String::repeatedString ("n", nameLength);

        for (int i = 0; i < numEntries; ++i)
            text << "    <RemoteClient name=\"" << name << "\" ipAddress=\"10." << (i >> 16) << "." << ((i >> 8) & 255) << "." << (i & 255)
                 << "\" accepted=\"" << (i % 2) << "\"/>\r\n";

        text << "  </RemoteClients>\r\n</Tavra>\r\n";
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (text.getData(), text.getDataSize()));
    }

    /** Sockets of the other machine that connect and send a byte, three held at a time, the oldest
        closed as each new one comes, again and again until this goes: each waits long enough to be
        decided about.
    */
    struct SocketChurn
    {
        explicit SocketChurn (int port)
            : thread ([this, port]
              {
                  remote::run ([&]
                  {
                      std::deque<std::unique_ptr<remote::Socket>> held;

                      while (! stop)
                      {
                          auto sockets = remote::connectFrom (remote::peerAddress, port, 1);

                          if (! sockets.empty())
                          {
                              [[maybe_unused]] const auto sent = ::send (sockets.front()->fd, "x", 1, MSG_NOSIGNAL);
                              held.push_back (std::move (sockets.front()));
                          }

                          if (held.size() > 3)
                              held.pop_front();

                          ++connects;
                          std::this_thread::sleep_for (std::chrono::milliseconds (5));
                      }
                  });
              })
        {
        }

        ~SocketChurn()
        {
            stop = true;
            thread.join();
        }

        std::atomic<bool> stop { false };
        std::atomic<int> connects { 0 };
        std::thread thread;
    };

    struct LargeStateFile : public PrivateNetworkTest
    {
        void SetUp() override
        {
            PrivateNetworkTest::SetUp();

            if (IsSkipped())
                return;

            if (! remote::isAvailable())
                GTEST_SKIP() << "needs the test network's second machine";
        }

        void startServer()
        {
            server = std::make_unique<DeviceServer> (makeUniqueServiceType(), RemoteClientApproval::PeerLookUp {},
                                                     [] (const juce::String&, RemoteClientApproval::AnswerCallback) {});
            server->approval.setQuestionTimeout (3600 * 1000);
        }

        /** How long a client of this user takes from its start to its mirror of the server's tree. */
        double millisecondsToTree()
        {
            TestClient client (makeUniqueServiceType(), makeUniqueNodeId());
            const SocketAddress address { juce::IPAddress::local(), (juce::uint16) server->controller.getTcpPort() };
            const auto start = juce::Time::getMillisecondCounterHiRes();
            client.controller.getNodeStateManager().createAndAddNode (address, server->controller.getNodeInfo().id, NodeType::Server, "MDM (test)");

            const auto gotIt = pumpMessagesUntil ([&]
            {
                const auto mirror = client.getFirstMirror();
                return mirror.isValid() && mirror.isEquivalentTo (server->server.getNodeTree());
            });

            return gotIt ? juce::Time::getMillisecondCounterHiRes() - start : 1.0e9;
        }

        juce::File stateFile() const    { return shared::getStateFileLocation(); }

        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        std::unique_ptr<DeviceServer> server;
    };
}

TEST_F (LargeStateFile, AClientOfThisUserGetsItsTreeWithinHalfASecondWhileAnotherMachineChurnsBesideTwentyThousandDecisions)
{
    writeStateFile (stateFile(), 10, 140);
    startServer();

    SocketChurn churn (server->controller.getTcpPort());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return churn.connects > 50; }));

    // The best of three, so that one slow moment of a loaded machine does not count.
    const auto bestOfThree = [this]
    {
        auto best = 1.0e9;

        for (int i = 0; i < 3; ++i)
            best = juce::jmin (best, millisecondsToTree());

        return best;
    };

    // The same churn beside a small file first: what this machine takes now, busy or not (a sanitizer
    // build, a full test run beside), is the measure the large file must keep to.
    const auto small = bestOfThree();

    writeStateFile (stateFile(), 20000, 140);
    ASSERT_LT (stateFile().getSize(), shared::stateFile::maxSize);
    ASSERT_GT (stateFile().getSize(), shared::stateFile::maxSize * 3 / 4);
    const int before = churn.connects;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return churn.connects > before + 50; }));

    // The sanitizers make each look-up in the 20 000 decisions many times slower than the small file's.
    constexpr double sanitizedLimit = TAVRA_SANITIZED_BUILD ? 5000.0 : 500.0;
    const auto large = bestOfThree();
    EXPECT_LT (large, juce::jmax (sanitizedLimit, 4.0 * small)) << "after " << churn.connects << " sockets of the other machine; "
                                                       << small << " ms beside a small file";
}

TEST_F (LargeStateFile, AStateFileJustOverItsLimitIsKeptAsideAndTheServerAnswersWithinTwoSeconds)
{
    writeStateFile (stateFile(), 20700, 150);
    ASSERT_GT (stateFile().getSize(), shared::stateFile::maxSize);
    ASSERT_LT (stateFile().getSize(), shared::stateFile::maxSize * 11 / 10);

    // The server reads its state as it starts, and again for the other machine's socket.
    LogCapture log;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    startServer();

    auto socket = remote::connect (server->controller.getTcpPort());
    ASSERT_NE (socket, nullptr);
    ASSERT_EQ (socket->write ("x", 1), 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return server->approval.getAddressBeingAsked() == remote::peerAddress; }));

    // Two seconds in the build users run; the sanitizers make reading and writing the file a few times slower.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start + millisecondsToTree(), TAVRA_SANITIZED_BUILD ? 8000.0 : 2000.0);
    EXPECT_TRUE (folder.getFolder().getChildFile ("Maronel/Tavra/state-unreadable.xml").existsAsFile());
    EXPECT_EQ (log.countStartingWith ("The state file could not be read; it was kept as "), 1);
    EXPECT_EQ (log.countStartingWith ("The state file was larger than its limit; its 20700 remote-client decisions were kept"), 1);
    EXPECT_LE (stateFile().getSize(), shared::stateFile::maxSize);
}
