/*
 * Brings up the listener first and the announcement second, because the port to announce is known
 * only once the controller listens; stop() goes the other way, so the announcement is withdrawn
 * before the port closes. Repeating either call does nothing, and the destructor stops a server
 * that still runs.
 */
#include "device_server/soundid/server/Server.h"

namespace Maronel::TavraSoundId
{
    Server::Server (NetworkController& c, const juce::String& serviceType)
        : controller (c)
    {
        config.serviceType = serviceType;
        localInfo = { 0, maronel::network::NodeType::Server, juce::SystemStats::getComputerName() };
    }

    Server::~Server()
    {
        stop();
    }

    bool Server::start (const juce::String& bindAddress)
    {
        if (started)
            return true;

        if (! controller.startListening (bindAddress))
        {
            juce::Logger::writeToLog ("TavraSoundId::Server failed to start");
            return false;
        }

        juce::Logger::writeToLog ("TavraSoundId::Server started");

        advertiser = std::make_unique<maronel::network::NetworkDiscovery::Advertiser> (localInfo, config);
        advertiser->setFirewallCheck (nullptr);   // the main listener's check covers the program
        advertiser->leaveTxtRecordEmpty();        // SoundID Reference reads none
        advertiser->start (controller.getPort(), {});
        juce::Logger::writeToLog (juce::String ("DNS Announce rtn: ") + (advertiser->isAdvertising() ? "registered" : "not registered yet"));

        // Set even when the announcement is not registered yet, since the listener already works;
        // stop() takes it as proof that the advertiser exists.
        started = true;
        return true;
    }

    void Server::stop()
    {
        if (! started)
            return;

        advertiser->stop();
        advertiser.reset();
        juce::Logger::writeToLog ("TavraSoundId::Server stopping");
        controller.stopListening();
        started = false;
    }
}
