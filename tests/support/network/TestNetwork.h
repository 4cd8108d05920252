#pragma once

#include "shared/network/controller/NetworkControllerConfig.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <string>

// What the network tests and benchmarks need of the network they run in.
namespace tavra::test
{
    /** Inside the private test network (scripts/with-test-network.sh) there is no default route, so a
        send to an address outside this machine fails at once and nothing leaves.
    */
    inline bool hasDefaultRoute()
    {
        std::ifstream routes ("/proc/net/route");
        std::string interface, destination, rest;
        std::getline (routes, rest); // header

        while (routes >> interface >> destination && std::getline (routes, rest))
            if (destination == "00000000")
                return true;

        return false;
    }

    /** A service type of its own for each test or run, so that ones running side by side on one
        daemon never see each other's servers.
    */
    inline juce::String makeUniqueServiceType (const juce::String& prefix = "_t")
    {
        return prefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).substring (0, 12) + "._tcp";
    }

    /** A random positive node id, so that nodes of tests running side by side never meet by id. */
    inline juce::int64 makeUniqueNodeId()
    {
        return 1 + (juce::Random::getSystemRandom().nextInt64() & 0x7fffffffffffLL);
    }

    /** A controller's settings on a service type, retrying a DNS-SD daemon that is not there yet this often. */
    inline maronel::network::NetworkControllerConfig makeControllerConfig (const juce::String& serviceType, int dnsSdRetryIntervalMs)
    {
        maronel::network::NetworkControllerConfig config;
        config.serviceType = serviceType;
        config.dnsSdRetryIntervalMs = dnsSdRetryIntervalMs;
        return config;
    }
}
