#pragma once

#include "device_server/soundid/server/NetworkController.h"
#include "shared/network/controller/NetworkControllerConfig.h"
#include "shared/network/discovery/Advertiser.h"

namespace Maronel::TavraSoundId
{
    /** Starts the SoundID listener and announces it by DNS-SD (the service type, the computer's name as
        instance name) through the network library's advertiser, which keeps the announcement up while the
        daemon comes and goes; stops both. A failed announcement is only logged: the listener stays
        reachable by address and port. Runs once per program run. Message thread only.
    */
    class Server
    {
    public:
        Server (NetworkController& controller, const juce::String& serviceType);
        ~Server();

        bool start (const juce::String& bindAddress = {});
        void stop();

        bool isStarted() const noexcept     { return started; }

    private:
        NetworkController& controller;
        maronel::network::NetworkControllerConfig config;
        maronel::network::NodeInfo localInfo;
        std::unique_ptr<maronel::network::NetworkDiscovery::Advertiser> advertiser;
        bool started = false;

        JUCE_DECLARE_NON_COPYABLE (Server)
    };
}
