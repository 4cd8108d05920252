/*
 * Runs a DeviceServer against a second machine on a private test network and records its approval
 * questions instead of showing them. Each question is kept with its answer callback and a flag
 * that is set when the server withdraws it. The test lets many addresses queue up, closes their
 * sockets and checks that a new machine's question comes up promptly. It then answers the
 * withdrawn question late and checks that nothing is stored. All waiting is done by pumping the
 * message loop, on which the answers are handled.
 */
#include "device_server/app/RemoteClientApproval.h"
#include "device_server/app/RemoteClientList.h"
#include "shared/model/state/StateFile.h"

#include "tests/device_server/app/DeviceServerFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/network/RawPeer.h"
#include "tests/support/network/RemoteMachine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace maronel::network;
using namespace tavra::test;

// Sixteen addresses of another machine each hold one waiting socket and go; then a new machine arrives.
// Nobody is left answering questions about peers that are no longer there.
namespace
{
    struct WithdrawnQuestion : public PrivateNetworkTest
    {
        // The flag is shared, so copies of a Question and the withdrawal callback all see the same
        // value, even after the vector has moved its elements.
        struct Question
        {
            juce::String peer;
            RemoteClientApproval::AnswerCallback answer;
            std::shared_ptr<bool> withdrawn = std::make_shared<bool> (false);
        };

        void SetUp() override
        {
            PrivateNetworkTest::SetUp();

            // A skip in the base class only returns from the base's SetUp, so it has to be asked
            // for here before going on.
            if (IsSkipped())
                return;

            if (! remote::isAvailable())
                GTEST_SKIP() << "needs the test network's second machine";

            if ((aliases = remote::addAddresses (16)).isEmpty())
                GTEST_SKIP() << "adding addresses to the other machine needs root";

            server = std::make_unique<DeviceServer> (makeUniqueServiceType(), RemoteClientApproval::PeerLookUp {},
                                                     [this] (const juce::String& peer, RemoteClientApproval::AnswerCallback answer)
                                                     {
                                                         Question question { peer, answer };
                                                         answer.whenWithdrawn ([flag = question.withdrawn] { *flag = true; });
                                                         questions.push_back (question);
                                                     });

            // Unattended: nobody answers, and no question times out within the test.
            server->approval.setQuestionTimeout (3600 * 1000);
        }

        int port() const    { return server->controller.getTcpPort(); }

        bool wasAsked (const juce::String& peer) const
        {
            return std::any_of (questions.begin(), questions.end(), [&] (const Question& q) { return q.peer == peer; });
        }

        // The order of these members matters. The folder must exist before the variable that
        // points to it, and the server comes last so that it is destroyed first, while its
        // configuration folder and the questions its callback writes to are still there.
        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        juce::StringArray aliases;
        std::vector<Question> questions;
        std::unique_ptr<DeviceServer> server;
    };
}

TEST_F (WithdrawnQuestion, ANewMachineIsAskedAboutSoonAfterSixteenWaitingAddressesGoAndAcceptingAGoneOneStoresNothing)
{
    // Holding the sockets here keeps the sixteen connections open until the list is cleared.
    std::vector<std::unique_ptr<remote::Socket>> attack;

    for (const auto& alias : aliases)
    {
        auto sockets = remote::connectFrom (alias, port(), 1);
        ASSERT_EQ (sockets.size(), 1u);
        // MSG_NOSIGNAL makes a broken connection fail this check instead of ending the process
        // with SIGPIPE.
        ASSERT_EQ (::send (sockets.front()->fd, "x", 1, MSG_NOSIGNAL), 1);
        attack.push_back (std::move (sockets.front()));
    }

    // One is asked about, the other fifteen wait their turn.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return questions.size() == 1 && server->approval.getNumWaitingAddresses() == 15; }));
    // A copy, not a reference: questions grows later, which may move its elements.
    const auto first = questions.front();

    // The capture starts before the sockets go, so that it catches the line logged for the
    // withdrawal.
    LogCapture log;
    attack.clear();

    auto newMachine = remote::connect (port());
    ASSERT_NE (newMachine, nullptr);
    ASSERT_EQ (newMachine->write ("x", 1), 1);

    // Questions time out only after an hour here, so an answer within five seconds cannot be owed
    // to a timeout; the server must have noticed that the peers were gone.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return wasAsked (remote::peerAddress); }, 5000))
        << "asked about " << questions.size() << " peers, " << server->approval.getNumWaitingAddresses() << " still waiting";
    EXPECT_EQ (questions.back().peer, remote::peerAddress) << "no gone address was asked about in between";
    EXPECT_EQ (server->approval.getAddressBeingAsked(), remote::peerAddress);
    EXPECT_EQ (server->approval.getNumWaitingAddresses(), 0);
    EXPECT_TRUE (*first.withdrawn) << "the question about the gone address was taken off the screen";
    EXPECT_EQ (log.countStartingWith ("Question about remote client " + first.peer + " withdrawn"), 1);

    // The owner clicks ACCEPT on the question about the gone address, "for the new laptop".
    first.answer (RemoteClientApproval::accept);

    // An answer is acted on from the message loop: what is posted after it runs after it.
    auto handled = std::make_shared<bool> (false);
    // The flag is shared because the posted callback may still run after a failed ASSERT has ended
    // the test.
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return *handled; }));

    // The late ACCEPT must leave no trace: the address is still unknown, and the stored list below
    // is empty.
    EXPECT_EQ (RemoteClientList::lookUpRemoteClient (first.peer), RemoteClientList::unknown);
    EXPECT_EQ (server->approval.getAddressBeingAsked(), remote::peerAddress) << "the new machine's question still stands";
    EXPECT_EQ (shared::getRemoteClients().getNumChildren(), 0);
}
