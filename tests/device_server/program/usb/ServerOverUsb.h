#pragma once

#include "shared/model/tree/TreeQuery.h"
#include "shared/network/messages/CommandMessage.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/e2e/WholeSystemRun.h"
#include "tests/support/models/TestClient.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavra::test
{
    /** The device server program as it runs on a machine with a TAVRA plugged: over the Linux driver
        library, with TAVRAs that this process emulates on usbfs (WholeSystemRun's usbfs link). Every
        request it sends is a control transfer answered by the emulated device here.
    */
    class ServerOverUsb
    {
    public:
        bool isUsable() const   { return run.isUsable(); }

        /** A TAVRA at a port; `held`: the system's audio driver holds its audio-control interface. */
        std::shared_ptr<EmulatedUsbAudioDevice> plugTavra (const std::string& sysName, bool held = false)
        {
            EmulatedUsbAudioDevice::Settings settings;
            settings.audioDriverBound = held;
            settings.streamingInterfaces = 2;   // as a real TAVRA has: the kernel binds its card to them too
            return run.usbBus->plug (sysName, settings);
        }

        /** The server started with these settings added ("NAME=value"), ready for devices. */
        bool startServer (std::vector<std::string> settings = {})
        {
            run.serverEnvironment = std::move (settings);
            return run.startServer();
        }

        int countInServerLog (const juce::String& text) const
        {
            const auto log = run.serverLog();
            int count = 0;

            for (int at = log.indexOf (text); at >= 0; at = log.indexOf (at + text.length(), text))
                ++count;

            return count;
        }

        bool waitForServerLog (const juce::String& text, int count = 1) const
        {
            return pumpMessagesUntil ([&] { return countInServerLog (text) >= count; }, 60000);
        }

        /** Where the server remembers the devices whose interface the user chose to take. */
        juce::File getChoicesFile() const
        {
            return run.serverConfig.getFolder().getChildFile ("Maronel/Tavra/usb-audio-interfaces");
        }

        /** The first device of a client's mirror of the server. */
        static juce::ValueTree deviceOf (const TestClient& client)
        {
            return client.getFirstMirror().getChildWithName ("Devices").getChildWithName ("Device");
        }

        /** The main output's volume of a device node. */
        static juce::ValueTree masterVolumeOf (const juce::ValueTree& device)
        {
            return shared::tree::findChildParameter (device.getChildWithName ("State").getChildWithName ("Outputs").getChild (0), "Vol");
        }

        /** A device command from a client, as the control program sends it. */
        static bool sendCommand (TestClient& client, int commandId, int deviceKey, const juce::Array<juce::var>& arguments)
        {
            auto* node = client.controller.getNodeStateManager().getFirstNodeOfType (maronel::network::NodeType::Server);

            if (node == nullptr)
                return false;

            shared::messages::DeviceCommandMessage command;
            command.commandId = commandId;
            command.deviceKey = deviceKey;
            command.payload = arguments;
            client.controller.sendMessage (command, maronel::network::TransportMode::TcpToConnection, node->getConnectionId());
            return true;
        }

        /** A client of the server, as the control program is one. */
        std::unique_ptr<TestClient> connectClient() const
        {
            return std::make_unique<TestClient> (run.serviceType, makeUniqueNodeId());
        }

        /** A client whose mirror's first device meets the condition, waited for. A server started again
            has the node id of the one before it, and a client may still be given that one's address
            (its DNS-SD record not yet gone): such a client never connects, and a new one is made. */
        std::unique_ptr<TestClient> connectClientUntil (const std::function<bool (const juce::ValueTree& device)>& condition) const
        {
            for (int attempt = 0; attempt < 6; ++attempt)
            {
                auto client = connectClient();

                if (pumpMessagesUntil ([&] { return condition (deviceOf (*client)); }, 10000))
                    return client;
            }

            return nullptr;
        }

        WholeSystemRun run { WholeSystemRun::Link::usbfs };
    };
}
