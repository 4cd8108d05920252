#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tavra::test
{
    /** The device tree the control program's tests bind to, captured afresh: a device server in this
        process with the simulated TAVRA plugged, and a client that mirrors it over loopback as the
        control program does. Opens sockets and uses DNS-SD, so it runs inside the private test network
        (scripts/with-test-network.sh); must be called on the message thread.

        The result is the client's "Node" mirror once it holds the whole device and has stopped changing,
        with the values that differ on every run replaced by fixed ones (see normaliseCapturedTree), so
        that capturing twice gives the same XML.
    */
    class DeviceTreeCapture
    {
    public:
        /** The normalised mirror; throws std::runtime_error saying what did not happen. */
        static juce::ValueTree capture();

        /** Replaces what changes on every run: the server node's "uid" (a random node id) becomes
            fixedNodeUid. The device's "uid" is the simulated device's instance id, which capture() fixes,
            and its "key" is the first of the server's counter, so both are stable already.
        */
        static void normalise (juce::ValueTree& node);

        static constexpr juce::int64 fixedNodeUid = 1;
        static constexpr const char* instanceId = "USB\\SIM\\TAVRA-FIXTURE";
    };
}
