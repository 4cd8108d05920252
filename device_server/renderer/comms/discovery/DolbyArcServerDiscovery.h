#pragma once

#include "device_server/renderer/comms/discovery/ServerDiscovery.h"

#include <juce_core/juce_core.h>

#include <functional>

/** The renderer server discovery on a thread of its own ("DolblyARCDiscovery"), reporting to callbacks. */
class DolbyArcServerDiscovery : public Dolby::Comms::ServerDiscovery, public juce::Thread
{
public:
    using Callback = std::function<void (const Dolby::Comms::Address&)>;

    DolbyArcServerDiscovery (Callback found, Callback lost, const std::string& serviceType = "_dlb-comms-srv._tcp");

    /** Stops the loop and the thread. */
    ~DolbyArcServerDiscovery() override;

    void serverFound (const Dolby::Comms::Address& address) override   { foundCallback (address); }
    void serverLost (const Dolby::Comms::Address& address) override    { lostCallback (address); }

    void run() override;

private:
    Callback foundCallback, lostCallback;
};
