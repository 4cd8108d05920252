#pragma once

#include "shared/network/nodes/NodeStateManager.h"
#include "shared/network/tcp/ApprovingConnectionServer.h"
#include "shared/network/tcp/FramedSocketConnection.h"

#include "TavraBuildSettings.h"

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** The settings of a NetworkController. The defaults are the values every program passes; tests
        change the ports, the service type and the DNS-SD retry interval.
    */
    struct NetworkControllerConfig
    {
        // Not read by the controller; kept so that every program passes one and the same record.
        bool reservedFlag1 = false;
        bool reservedFlag2 = true;
        juce::String multicastAddress = "224.0.0.251";

        /** Address the UDP receiver and sender bind to; empty: every interface. */
        juce::String bindAddress;

        /** Whether a UDP receiver is opened and its port announced. A client that shows no meters opens
            none, so the server sends it none.
        */
        bool receivesUdp = true;

        /** Destination of UdpBroadcast when perInterfaceBroadcast is false; envelope address of the
            Announce sent over a new connection and of the goodbye.
        */
        juce::String broadcastAddress = "255.255.255.255";

        /** UdpBroadcast goes to every subnet's broadcast address (see UDPClient). */
        bool perInterfaceBroadcast = true;

        juce::StringArray extraAddresses; // not read by the controller

        /** Destination port of UdpBroadcast: the stream magic, i.e. the maker's USB vendor id. */
        int udpPort = (int) tavra::build::makerVendorId;

        int udpBufferSize = 65000;          // send buffer of the UDP modes; receive buffer of the UDP receiver
        int dispatcherQueueLimit = 1000;    // payloads the controller's dispatcher may hold

        /** DNS-SD service type a server advertises and a client browses for. */
        juce::String serviceType = "_tavra_mdm._tcp";

        int reservedInt = 3000; // not read by the controller

        /** While no DNS-SD daemon can be reached, registering and browsing are tried again this often. */
        int dnsSdRetryIntervalMs = 5000;

        /** A connection whose peer has not announced itself this long after it was made is closed. */
        int announceDeadlineMs = 10000;

        /** An incoming connection whose peer has not sent a whole message this long after it was made
            is closed: a client sends its Announce at once.
        */
        int firstMessageDeadlineMs = 2000;

        /** The largest block a peer may send before its Announce has arrived; an Announce fits in it
            many times over.
        */
        int maximumBlockSizeBeforeAnnounce = 4096;

        /** Bytes that may wait to go out over one connection before it is given up. */
        size_t maximumBacklogBytes = FramedSocketConnection::defaultMaximumBacklog;

        /** Sockets waiting for approval and connections open, for this machine and for others. */
        ApprovingConnectionServer::Limits connectionLimits;

        /** Nodes known without a connection, and Announce replies. */
        NodeStateManager::Limits nodeLimits;
    };

    /** The programs' settings, with the DNS-SD service type taken from TAVRA_DNSSD_SERVICE_TYPE when that
        holds one ("_name._tcp"): tests, and a second server beside a running one, advertise and browse apart.
    */
    inline NetworkControllerConfig makeProgramControllerConfig()
    {
        NetworkControllerConfig config;
        const auto serviceType = juce::SystemStats::getEnvironmentVariable ("TAVRA_DNSSD_SERVICE_TYPE", {});

        if (serviceType.startsWith ("_") && serviceType.endsWith ("._tcp"))
            config.serviceType = serviceType;

        return config;
    }
}
