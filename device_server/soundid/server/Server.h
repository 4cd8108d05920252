#pragma once

#include "device_server/soundid/server/NetworkController.h"
#include "shared/network/discovery/DnsSdService.h"

namespace Maronel::TavraSoundId
{
    /** Starts the SoundID listener and announces it by DNS-SD ("_tavra_sid._tcp", the computer's name
        as instance name, no TXT record), and stops both. A failed announcement is only logged: the
        listener stays reachable by address and port. Runs once per program run. Message thread only.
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
        maronel::network::DnsSdService service;
        bool started = false;

        JUCE_DECLARE_NON_COPYABLE (Server)
    };
}
