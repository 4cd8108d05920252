#pragma once

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** The 64-bit id a node uses when its program does not give one: the machine's first hardware
        address read as a 48-bit number (first byte least significant), plus the sum of the Unicode
        code points of the program's name, so that two programs on one machine get different ids.
    */
    struct NodeIdentity
    {
        juce::int64 id = 0;

        /** The hardware address the id was made from; null when the machine has none. */
        juce::MACAddress address;

        /** The hardware address that some virtual adapters share; it never identifies a machine. */
        static juce::MACAddress getSharedVirtualAddress();

        /** Takes the first address that is not the shared virtual one. With none left, the id is the
            name's sum alone: programs with different names still differ, and the caller may give ids
            explicitly where two programs of the same name share a machine without hardware addresses.
        */
        static NodeIdentity derive (const juce::Array<juce::MACAddress>& addresses, const juce::String& applicationName);

        /** derive() over the machine's adapters, in the framework's order. */
        static NodeIdentity deriveForThisMachine (const juce::String& applicationName);

        /** The name the running application reports, else the executable's file name. */
        static juce::String getApplicationName();

        /** "Using local node ID: <id> from MAC address:<aa-bb-cc-dd-ee-ff>", or, without an address,
            "Using local node ID: <id> from the program name (no MAC address)".
        */
        juce::String describe() const;
    };
}
