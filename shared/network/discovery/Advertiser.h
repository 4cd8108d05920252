#pragma once

#include "shared/network/discovery/DnsSdService.h"
#include "shared/network/controller/NetworkControllerConfig.h"
#include "shared/network/nodes/NodeInfo.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace maronel::network::NetworkDiscovery
{
    /** Makes a server findable: registers the DNS-SD service (the configured service type, the node
        name as instance name, the TCP port) with the TXT keys "type" (the node type's text), "id"
        (the node id in signed decimal) and "crDate" (when the advertising started, ISO-8601 local
        time with milliseconds and UTC offset), and keeps it registered.

        When no DNS-SD daemon can be reached, one line is logged and the registration is tried again
        every dnsSdRetryIntervalMs on the "Network Advertiser" thread, also after the daemon went away.
        Between the daemon's replies the thread sleeps; a stop request wakes it at once. It touches
        nothing shared; the registration is withdrawn when the thread stops.
    */
    class Advertiser : private juce::Thread,
                       private juce::Thread::Listener
    {
    public:
        /** Both must outlive the advertiser (the network controller owns all three). */
        Advertiser (const NodeInfo& localInfo, const NetworkControllerConfig& config);
        ~Advertiser() override;

        /** On the calling thread: registers the service, runs the firewall check and calls
            onNoFirewallRule (when set) if it fails; then starts the thread. Call once.
        */
        void start (int tcpPort, std::function<void()> onNoFirewallRule);

        /** Stops the thread (waiting up to the time-out) and withdraws the registration. */
        void stop (int timeoutMs = 2000);

        /** True while the service is registered with the daemon. */
        bool isAdvertising() const noexcept             { return advertising; }

        /** The TXT entries registered; empty before start(). */
        DnsSdTxtEntries getTxtRecord() const;

        /** Registers the service without the TXT keys (before start), for services whose peers expect none. */
        void leaveTxtRecordEmpty() noexcept             { withTxtRecord = false; }

        /** Replaces the firewall check (for tests; the default is checkFirewallRule). */
        void setFirewallCheck (std::function<bool()> check)     { firewallCheck = std::move (check); }

        /** The TXT entries of a node, in the order they are registered. */
        static DnsSdTxtEntries makeTxtRecord (const NodeInfo& node, juce::Time registrationTime);

        /** "UnknownNode", "Server" or "ControlClient". */
        static juce::String getNodeTypeText (NodeType type);

    private:
        void run() override;
        void exitSignalSent() override;
        bool announce();
        void reportUnavailable (int error);

        const NodeInfo& localInfo;
        const NetworkControllerConfig& config;
        std::unique_ptr<DnsSdService> service;
        tavra::platform::NotificationEvent wake; // ends the wait for the daemon when asked to stop
        std::function<bool()> firewallCheck;
        int tcpPort = 0;
        std::atomic<bool> advertising { false };
        bool reportedUnavailable = false;
        bool withTxtRecord = true;

        JUCE_DECLARE_NON_COPYABLE (Advertiser)
    };
}
