/*
 * Plays a control program that connects to the nodes it discovers, notes the SoundID messages they
 * send and answers over the connection. A node that appears gets its message handlers first and a
 * posted connect second; once connected, its connection id becomes the destination for answers and
 * commands. The handlers append to the notices and remember the token of the latest question. A
 * test therefore waits for the connection, then for a notice, then answers, and the two waits pump
 * the message loop that the posted connect needs.
 */
#pragma once

#include "shared/network/controller/NetworkController.h"
#include "shared/network/messages/CommandMessage.h"
#include "shared/network/messages/SoundIdConnectedDevicesMessage.h"
#include "shared/network/messages/SoundIdExportAbortedMessage.h"
#include "shared/network/messages/SoundIdImportProfileMessage.h"
#include "shared/network/messages/SoundIdImportStatusMessage.h"
#include "shared/network/messages/SoundIdMeasureMessage.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/network/TestNetwork.h"

#include <memory>
#include <vector>

namespace tavra::test
{
    /** A control program as the SoundID link meets it: it finds and connects to the servers of a service
        type, keeps every SoundID notice they send (108-112, as "<id>" or "<id> <text>") and answers
        with 108 and 109 over its connection, naming the last question asked unless told otherwise.
    */
    class RecordingControlClient : private maronel::network::INodeStateManager::Listener
    {
    public:
        /** name: the node's announced name ("TAVRA Control SD Plugin" plays the Stream Deck plug-in). */
        explicit RecordingControlClient (const juce::String& serviceType,
                                         maronel::network::NodeType type = maronel::network::NodeType::ControlClient,
                                         const juce::String& name = "Tavra Desktop App")
            : controller (makeControllerConfig (serviceType, 500), { makeUniqueNodeId(), type, name })
        {
            // The listener is added before the start, so that nodes found right away are reported
            // to it too.
            controller.getNodeStateManager().addListener (this);
            controller.start();
        }

        // The flag is cleared before anything else, so a connect still queued on the message loop
        // does nothing when it runs. The listener is then removed before the controller stops.
        ~RecordingControlClient() override
        {
            *alive = false;
            controller.getNodeStateManager().removeListener (this);
            controller.stop();
        }

        // True once a connection has been made; the id is not reset here when a connection ends.
        bool waitUntilConnected()       { return pumpMessagesUntil ([this] { return serverConnection >= 0; }); }

        bool waitForNotices (size_t count)
        {
            return pumpMessagesUntil ([this, count] { return (size_t) notices.size() >= count; });
        }

        // Both kinds of question share one remembered token. If a measurement question is followed
        // by an import question, this sends the import's token, so a test answering the earlier
        // one must use the overload that takes a token.
        void answerMeasurement (int value)                 { answerMeasurement (value, lastQuestionToken); }

        void answerMeasurement (int value, int token)
        {
            shared::messages::SoundIdMeasureMessage answer;
            answer.measureValue = value;
            answer.questionToken = token;
            // The destination is -1 until nodeConnected has run, so wait for the connection before
            // answering.
            controller.sendMessage (answer, maronel::network::TransportMode::TcpToConnection, serverConnection);
        }

        void answerImport (bool accepted, int mode, const juce::String& name, int index)
        {
            answerImport (accepted, mode, name, index, lastQuestionToken);
        }

        void answerImport (bool accepted, int mode, const juce::String& name, int index, int token)
        {
            shared::messages::SoundIdImportProfileMessage answer;
            answer.accepted = accepted ? 1 : 0;
            answer.importMode = mode;
            answer.profileName = name;
            answer.profileIndex = index;
            answer.questionToken = token;
            controller.sendMessage (answer, maronel::network::TransportMode::TcpToConnection, serverConnection);
        }

        /** A device command, as the control program's profile menu sends it. */
        void sendCommand (int deviceKey, int commandId, const juce::var& payload)
        {
            shared::messages::DeviceCommandMessage command;
            command.deviceKey = deviceKey;
            command.commandId = commandId;
            command.payload = payload;
            controller.sendMessage (command, maronel::network::TransportMode::TcpToConnection, serverConnection);
        }

        maronel::network::NetworkController controller;
        juce::StringArray notices;
        // Every nodeConnected overwrites this, so with several servers the answers and commands go
        // to the one connected last.
        int serverConnection = -1;
        int lastQuestionToken = 0;          // of the last 108 or 109 asked

    private:
        void nodeAdded (maronel::network::INode* node) override
        {
            auto& map = node->getMessageClientMap();
            // Handlers are registered before the connect is posted, so they are in place for the
            // first message. A measure value of 3 is kept as "108 3" and an import of "Studio" as
            // "109 Studio"; only these two update the token.
            map.addHandler<shared::messages::SoundIdMeasureMessage> ([this] (const auto& m)
            {
                lastQuestionToken = m.questionToken;
                notices.add ("108 " + juce::String (m.measureValue));
            });
            map.addHandler<shared::messages::SoundIdImportProfileMessage> ([this] (const auto& m)
            {
                lastQuestionToken = m.questionToken;
                notices.add ("109 " + m.profileName);
            });
            map.addHandler<shared::messages::SoundIdImportStatusMessage> ([this] (const auto& m) { notices.add ("110 " + m.statusText); });
            map.addHandler<shared::messages::SoundIdConnectedDevicesMessage> ([this] (const auto&) { notices.add ("111"); });
            map.addHandler<shared::messages::SoundIdExportAbortedMessage> ([this] (const auto&) { notices.add ("112"); });

            // Connecting blocks; not inside the node table's notification.
            juce::MessageManager::callAsync ([this, id = node->getId(), flag = alive]
            {
                // The lambda holds its own share of the flag, so it can read it after this object
                // is gone. The node is looked up again by id, not captured as a pointer, because
                // it may have left the table before this runs.
                if (*flag)
                    if (auto* n = controller.getNodeStateManager().getNode (id))
                        n->connect();
            });
        }

        void nodeConnected (maronel::network::INode* node) override
        {
            serverConnection = node->getConnectionId();
        }

        std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    };
}
