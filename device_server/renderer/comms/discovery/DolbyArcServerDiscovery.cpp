/*
 * Runs the discovery loop as a juce::Thread and passes its reports to two callbacks. The
 * destructor ends the loop before it stops the thread, because the reports use members of this
 * object.
 */
#include "device_server/renderer/comms/discovery/DolbyArcServerDiscovery.h"

DolbyArcServerDiscovery::DolbyArcServerDiscovery (Callback found, Callback lost, const std::string& serviceType)
    : Dolby::Comms::ServerDiscovery (serviceType),
      juce::Thread ("DolblyARCDiscovery"),
      foundCallback (std::move (found)),
      lostCallback (std::move (lost))
{
}

DolbyArcServerDiscovery::~DolbyArcServerDiscovery()
{
    Dolby::Comms::ServerDiscovery::stop();
    stopThread (1000);
}

void DolbyArcServerDiscovery::run()
{
    try
    {
        Dolby::Comms::ServerDiscovery::run();
    }
    catch (const std::exception& e)
    {
        juce::Logger::outputDebugString (e.what());
    }
}
