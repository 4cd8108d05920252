#pragma once

#include <juce_core/juce_core.h>

namespace maronel::network
{
    /** Where a TCP peer connects from, as the connection limits and the approvals tell peers apart: this
        user's own programs on this machine, another user's on this machine (by the owner of the peer's
        socket), or another machine (by its address). Another user of this machine counts as a machine
        of its own, so that no user's sockets use up the places or the approvals of another.
    */
    struct PeerLocation
    {
        enum class Kind
        {
            thisUser,       // on this machine, and its socket is this user's
            otherUser,      // on this machine, its socket another user's (or of an owner not found)
            otherMachine
        };

        Kind kind = Kind::otherMachine;
        juce::String address;   // the peer's IPv4 address
        int userId = -1;        // the owner of a peer on this machine; -1 when not found

        /** Asks the system about a connected socket: its peer's address and, on this machine, who owns
            the peer's end (one exact look-up, see findSocketPeerUserId). A closed socket is another
            machine's at an empty address.
        */
        static PeerLocation of (const juce::StreamingSocket& socket);

        static PeerLocation ofOtherMachine (const juce::String& address)    { return { Kind::otherMachine, address, -1 }; }

        bool isThisUsers() const noexcept       { return kind == Kind::thisUser; }
        bool isOnThisMachine() const noexcept   { return kind != Kind::otherMachine; }

        /** What limits and decisions go by: the address for this user's peers and another machine's;
            for another user of this machine, that user ("local user 65534"; "local user unknown" for
            owners that were not found, who share one).
        */
        juce::String getKey() const;

        /** For log lines: the address, and the user of another user's peer ("127.0.0.1 (user 65534)"). */
        juce::String describe() const;

        /** Whether a key names another user of this machine, and which (-1: unknown or none). */
        static bool isLocalUserKey (const juce::String& key);
        static int getUserIdOfKey (const juce::String& key);

        /** The key of another user of this machine. */
        static juce::String makeLocalUserKey (int userId);
    };

    /** 127.0.0.1 and every IPv4 address of this machine's interfaces (read afresh at most once a second). */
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

    /** True when the server at this address and TCP port is this user's: the address is this machine's
        and the socket that takes connections on the port belongs to the user this process runs as. Another
        user's server, found by DNS-SD as any other, is never it.
    */
    bool isServerOfThisUser (const juce::String& address, int port);

    /** True when the peer of a connected socket has closed its side (or the socket has failed), even
        while bytes it sent before are still unread. Never waits.
    */
    bool hasPeerHungUp (const juce::StreamingSocket& socket);
}
