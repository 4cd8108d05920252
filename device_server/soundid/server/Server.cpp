#include "device_server/soundid/server/Server.h"

namespace Maronel::TavraSoundId
{
    Server::Server (NetworkController& c, const juce::String& serviceType)
        : controller (c), service (serviceType)
    {
    }

    Server::~Server()
    {
        stop();
    }

    bool Server::start (const juce::String& bindAddress)
    {
        if (! controller.startListening (bindAddress))
        {
            juce::Logger::writeToLog ("TavraSoundId::Server failed to start");
            return false;
        }

        juce::Logger::writeToLog ("TavraSoundId::Server started");
        const auto result = service.announce (controller.getPort(), juce::SystemStats::getComputerName());
        juce::Logger::writeToLog ("DNS Announce rtn: " + maronel::network::DnsSdError::describe (result));
        started = true;
        return true;
    }

    void Server::stop()
    {
        if (! started)
            return;

        service.withdraw();
        juce::Logger::writeToLog ("TavraSoundId::Server stopping");
        controller.stopListening();
        started = false;
    }
}
