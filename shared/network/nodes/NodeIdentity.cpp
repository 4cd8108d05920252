/*
 * Builds a node's default id from the first usable hardware address plus a sum over the program's
 * name, and falls back to the sum alone. The result depends on the order of the addresses and on
 * the exact name, so a renamed program gets another id.
 */
#include "shared/network/nodes/NodeIdentity.h"

#include <juce_events/juce_events.h>

namespace maronel::network
{
    juce::MACAddress NodeIdentity::getSharedVirtualAddress()
    {
        return juce::MACAddress ("ac:de:48:00:11:22");
    }

    NodeIdentity NodeIdentity::derive (const juce::Array<juce::MACAddress>& addresses, const juce::String& applicationName)
    {
        juce::int64 nameSum = 0;

        // Steps by character, not by byte: "AB" gives 65 + 66 = 131.
        for (auto p = applicationName.getCharPointer(); ! p.isEmpty(); ++p)
            nameSum += (juce::int64) *p;

        NodeIdentity identity;
        identity.id = nameSum;

        for (auto& address : addresses)
        {
            if (address.isNull() || address == getSharedVirtualAddress())
                continue;

            juce::int64 value = 0;

            // Starts at the last byte, so the first ends up lowest: 01:02:03:04:05:06 gives
            // 0x060504030201.
            for (int i = 5; i >= 0; --i)
                value = (value << 8) | (juce::int64) address.getBytes()[i];

            identity.id = value + nameSum;
            identity.address = address;
            break;
        }

        return identity;
    }

    NodeIdentity NodeIdentity::deriveForThisMachine (const juce::String& applicationName)
    {
        return derive (juce::MACAddress::getAllAddresses(), applicationName);
    }

    juce::String NodeIdentity::getApplicationName()
    {
        // There is no instance when the program is not run as a JUCE application.
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            return app->getApplicationName();

        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
    }

    juce::String NodeIdentity::describe() const
    {
        if (address.isNull())
            return "Using local node ID: " + juce::String (id) + " from the program name (no MAC address)";

        return "Using local node ID: " + juce::String (id) + " from MAC address:" + address.toString ("-").toLowerCase();
    }
}
