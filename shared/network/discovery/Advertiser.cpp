#include "shared/network/discovery/Advertiser.h"
#include "shared/network/discovery/FirewallRuleCheck.h"

namespace maronel::network::NetworkDiscovery
{
    Advertiser::Advertiser (const NodeInfo& info, const NetworkControllerConfig& configToUse)
        : juce::Thread ("Network Advertiser"),
          localInfo (info),
          config (configToUse),
          firewallCheck (&checkFirewallRule)
    {
        addListener (this);
    }

    Advertiser::~Advertiser()
    {
        stop();
        removeListener (this);
    }

    void Advertiser::exitSignalSent()
    {
        wake.signal();
    }

    juce::String Advertiser::getNodeTypeText (NodeType type)
    {
        switch (type)
        {
            case NodeType::Server:          return "Server";
            case NodeType::ControlClient:   return "ControlClient";
            case NodeType::UnknownNode:     break;
        }

        return "UnknownNode";
    }

    DnsSdTxtEntries Advertiser::makeTxtRecord (const NodeInfo& node, juce::Time registrationTime)
    {
        return { { "type", getNodeTypeText (node.type) },
                 { "id", juce::String (node.id) },
                 { "crDate", registrationTime.toISO8601 (true) } };
    }

    DnsSdTxtEntries Advertiser::getTxtRecord() const
    {
        return service != nullptr ? service->getTxt() : DnsSdTxtEntries();
    }

    void Advertiser::start (int port, std::function<void()> onNoFirewallRule)
    {
        if (service != nullptr)
            return;

        tcpPort = port;
        service = std::make_unique<DnsSdService> (config.serviceType);

        // One creation date for the life of this server: a re-registration after the daemon came back
        // is the same server, while a restarted server has a new date.
        if (withTxtRecord)
            for (auto& [key, value] : makeTxtRecord (localInfo, juce::Time::getCurrentTime()))
                service->setTxt (key, value);

        announce();

        if (firewallCheck != nullptr && ! firewallCheck() && onNoFirewallRule != nullptr)
            onNoFirewallRule();

        startThread();
    }

    void Advertiser::stop (int timeoutMs)
    {
        stopThread (timeoutMs);

        if (service != nullptr && ! isThreadRunning())
            service->withdraw();

        advertising = false;
    }

    void Advertiser::reportUnavailable (int error)
    {
        // One line per outage, however often the registration is tried again.
        if (! reportedUnavailable)
            juce::Logger::writeToLog ("DNS-SD unavailable (" + DnsSdError::describe (error) + "): \"" + localInfo.name
                                      + "\" is not advertised; trying again every "
                                      + juce::String (config.dnsSdRetryIntervalMs) + " ms");

        reportedUnavailable = true;
    }

    bool Advertiser::announce()
    {
        const auto error = service->announce (tcpPort, localInfo.name);

        if (error != DnsSdError::noError)
        {
            reportUnavailable (error);
            return false;
        }

        if (reportedUnavailable)
            juce::Logger::writeToLog ("DNS-SD available again: advertising \"" + localInfo.name + "\"");

        reportedUnavailable = false;
        advertising = true;
        return true;
    }

    void Advertiser::run()
    {
        // The system refuses a name over 15 characters, and its tools then show the program's instead.
        setCurrentThreadName (getThreadName().substring (0, 15));
        while (! threadShouldExit())
        {
            if (! service->isAnnounced() && ! announce())
            {
                wait (config.dnsSdRetryIntervalMs);
                continue;
            }

            if (! service->process (wake))
            {
                // The daemon went away or refused the registration: the same line as at start.
                advertising = false;
                reportUnavailable (service->getLastError());
                wait (config.dnsSdRetryIntervalMs);
            }
        }

        service->withdraw();
        advertising = false;
    }
}
