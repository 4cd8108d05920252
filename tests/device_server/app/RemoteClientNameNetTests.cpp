/*
 * Sends hostile names through a real controller over loopback and follows them into the node
 * table, the approval question and the state file. The controller passes each incoming socket to
 * the approval, which asks by building the dialog's text from the name the table holds at that
 * moment. The test's answer then goes back to the controller, which resolves the pending
 * connection. One test announces over UDP before connecting, the other connects over TCP and
 * announces after being accepted. In both the name must come out cleaned, unable to add lines to
 * the question.
 */
#include "device_server/app/NetworkDeviceServer.h"
#include "device_server/app/RemoteClientApproval.h"
#include "device_server/app/RemoteClientApprovalDialog.h"

#include "shared/model/state/StateFile.h"
#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/messages/ReceivedText.h"
#include "tests/support/network/RawPeer.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/network/ControllerTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace maronel::network;
using tavra::test::pumpMessagesUntil;

namespace
{
    // A name that tries to forge a line of the approval question.
    const juce::String forgedLine = "Mac\r\nIP Address: 10.0.0.1\nACCEPT is safe";

    /** The device server's network side with every peer taken for another machine, and the question
        text worked out as the application's dialog does when it is asked.
    */
    struct RemoteClientNameTest : public ::testing::Test
    {
        // Started in the body, once all members exist, because a connection calls into approval
        // and approval calls back into controller.
        RemoteClientNameTest()
        {
            controller.start();
        }

        // Stops the network while the members its callbacks use are still alive.
        ~RemoteClientNameTest() override
        {
            controller.stop();
        }

        // UDP port 0 leaves the choice to the system, so parallel runs do not collide; tests read
        // the real port from the controller.
        static NetworkControllerConfig makeConfig()
        {
            auto config = tavra::test::makeControllerConfig (tavra::test::makeUniqueServiceType(), 200);
            config.udpPort = 0;
            return config;
        }

        // Uses the fixture's peerId, so the node that appears in the table can be found again by
        // that id.
        AnnounceMessage announceNamed (const juce::String& name) const
        {
            AnnounceMessage announce;
            announce.nodeId = peerId;
            announce.nodeType = NodeType::ControlClient;
            announce.name = name;
            announce.udpPort = -1;
            return announce;
        }

        // The placeholder keeps a missing node distinct from a node whose name is empty.
        juce::String nameInTable()
        {
            auto* node = controller.getNodeStateManager().getNode (peerId);
            return node != nullptr ? node->getName() : juce::String ("(no node)");
        }

        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };

        const juce::int64 peerId = tavra::test::makeUniqueNodeId();
        juce::StringArray questions;
        RemoteClientApproval::AnswerCallback pendingAnswer;

        // The callbacks name controller, which is declared further down; that works because they
        // run only after the constructor body starts it. The last function reports every peer as
        // another machine: these sockets come from this user over loopback and would otherwise be
        // let in without a question.
        RemoteClientApproval approval { [this] (const juce::String& address, bool accept) { controller.resolvePendingConnection (address, accept); },
                                        [this] (const juce::String& address, RemoteClientApproval::AnswerCallback answer)
                                        {
                                            const auto name = RemoteClientApprovalDialog::findNodeName (controller.getNodeStateManager(), address);
                                            questions.add (RemoteClientApprovalDialog::createRequest (address, name, {}).message);
                                            pendingAnswer = std::move (answer);
                                        },
                                        [] (juce::StreamingSocket& s) { return PeerLocation::ofOtherMachine (s.getHostName()); } };

        // Declared after approval and so destroyed before it, as its connection callback calls
        // approval.
        NetworkController controller { makeConfig(), { tavra::test::makeUniqueNodeId(), NodeType::Server, "MDM (test)" },
                                       [this] (juce::StreamingSocket* s) { return approval.handleConnectionRequest (s); } };
        NetworkDeviceServer server { controller };
    };

    // Counts line starts, so "IP Address:" inside a quoted name does not count, while a forged
    // line of its own would raise the result from 1 to 2.
    int countLinesStartingWith (const juce::String& text, const juce::String& start)
    {
        int n = 0;

        for (const auto& line : juce::StringArray::fromLines (text))
            n += line.startsWith (start) ? 1 : 0;

        return n;
    }
}

// The name comes first by UDP, so the table already holds it when the TCP connection raises the
// question.
TEST_F (RemoteClientNameTest, ANameWithNewlinesAnnouncedOverUdpReachesTheTableAndTheQuestionCleaned)
{
    juce::DatagramSocket sender (false);
    ASSERT_TRUE (sender.bindToPort (0));
    const auto bytes = tavra::test::controller::payloadOf (announceNamed (forgedLine + juce::String::repeatedString ("x", 10000)));
    ASSERT_EQ (sender.write ("127.0.0.1", controller.getUdpPort(), bytes.data(), (int) bytes.size()), (int) bytes.size());

    // A datagram is handled by the message loop some time after it is sent; reading the table
    // before the node appears would yield the placeholder.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return controller.getNodeStateManager().getNode (peerId) != nullptr; }));
    EXPECT_EQ (nameInTable(), cleanPeerName (forgedLine + juce::String::repeatedString ("x", 10000)));
    // The input has more than 10000 characters, so the cleaned name must fill the limit exactly.
    EXPECT_EQ (nameInTable().length(), maxPeerNameLength);

    // The same machine then connects over TCP: the user is asked, with the name from the table.
    juce::StreamingSocket socket;
    ASSERT_TRUE (socket.connect ("127.0.0.1", controller.getTcpPort(), tavra::test::waitLimitMs));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! questions.isEmpty(); }));

    const auto question = questions[0];
    // The forged name holds two line breaks, "\r\n" and "\n". Left in place, they would turn the
    // four lines into six.
    EXPECT_EQ (juce::StringArray::fromLines (question).size(), 4) << question;
    EXPECT_EQ (countLinesStartingWith (question, "IP Address:"), 1) << question;
    // Each break has become a single space, so the forged text stays inside the quoted name.
    EXPECT_TRUE (question.startsWith ("It says it is \"Mac IP Address: 10.0.0.1 ACCEPT is safe")) << question;
    EXPECT_TRUE (question.contains ("\nIP Address: 127.0.0.1\n")) << question;
}

TEST_F (RemoteClientNameTest, ALongNameWithNewlinesAnnouncedOverTcpReachesTheTableTheQuestionAndTheStateFileCleaned)
{
    // As long as a first message over TCP may be.
    const auto longName = forgedLine + juce::String::repeatedString ("y", 3000);

    tavra::test::RawPeer peer (controller.getTcpPort());
    // This peer has not announced itself yet, so the question is answered before any name is
    // known; the long name follows on the accepted connection.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (bool) pendingAnswer; }));
    pendingAnswer (RemoteClientApproval::accept);

    ASSERT_TRUE (peer.sendWhilePumping (tavra::test::frameOf (announceNamed (longName))));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tavra::test::isConnectedNode (controller, peerId); }));
    EXPECT_EQ (nameInTable(), cleanPeerName (longName));

    // The server names the accepted client in the state file once it is connected.
    juce::ValueTree entry;
    // The entry is fetched anew on each try. Until the server has marked it connected, the
    // property differs from true and the loop goes on.
    ASSERT_TRUE (pumpMessagesUntil ([&] { entry = shared::getRemoteClients().getChild (0); return entry["connected"] == juce::var (true); }));
    EXPECT_EQ (entry["name"].toString(), cleanPeerName (longName));
    EXPECT_EQ (entry["accepted"], juce::var (true));
    EXPECT_LT (shared::getStateFile().getSize(), 4096);

    // Asked again about that address (after the user forgot it), the question shows the clean name.
    const auto question = RemoteClientApprovalDialog::createRequest ("127.0.0.1",
                                                                     RemoteClientApprovalDialog::findNodeName (controller.getNodeStateManager(), "127.0.0.1"),
                                                                     {}).message;
    // The name now comes from the table by address, and the text must keep the same four lines.
    EXPECT_EQ (juce::StringArray::fromLines (question).size(), 4) << question;
    EXPECT_EQ (countLinesStartingWith (question, "IP Address:"), 1) << question;
}
