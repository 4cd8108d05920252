#pragma once

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** 127.0.0.1 and every IPv4 address of this machine's interfaces. */
    juce::StringArray getAddressesOfThisMachine();

    /** True for 127.0.0.1 and every IPv4 address of this machine's interfaces. */
    bool isAddressOfThisMachine (const juce::String& address);

    /** True when the connected socket's peer address (asked of the system) or, failing that, its host
        name is an address of this machine.
    */
    bool isPeerOnThisMachine (const juce::StreamingSocket& socket);

    /** True when the peer is on this machine and its socket belongs to the user this process runs as.
        A peer whose owner cannot be found is not taken for this user's: another user of the machine is
        asked about as a peer of another machine would be.
    */
    bool isPeerOfThisUser (const juce::StreamingSocket& socket);

    /** True when the peer of a connected socket has closed its side (or the socket has failed), even
        while bytes it sent before are still unread. Never waits.
    */
    bool hasPeerHungUp (const juce::StreamingSocket& socket);
}
