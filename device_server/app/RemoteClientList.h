#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The device server's decisions about clients it asks about, kept in the "RemoteClients" section of
    the per-user state file:

        "RemoteClients" > "RemoteClient" {"name", "ipAddress", "accepted", "connected", "userId"}

    A client of another machine is known by its IPv4 address: the entry has no "userId". A client of
    another user of this machine is known by that user, whatever address it comes from: the entry
    has the user's "userId" (and "ipAddress" 127.0.0.1, so that readers that know only addresses
    show it as this machine's). An entry without "userId" never speaks for a user of this machine,
    so an older file's 127.0.0.1 lets in no other user.

    Every function takes a peer as RemoteClientApproval knows it: an address, or a PeerLocation key
    of another user of this machine ("local user 65534"). The control program shows and edits the
    same section. Every change reads the file afresh and every write replaces only this section;
    the first entry of the peer is the one that counts. Every save passes each entry's "name"
    through cleanPeerName.

    Message thread only, but for isAcceptedInStateFile.
*/
class RemoteClientList
{
public:
    enum Decision : int
    {
        accepted = 0,
        blocked = 1,
        unknown = 2
    };

    /** The property that names the user of an entry for another user of this machine. */
    static inline const juce::Identifier userId { "userId" };

    /** What the state file holds for the peer, asked for every socket of another machine or user: the
        file is read again only when its identity, size or modification time has changed; one that
        cannot be read is set right (kept aside, a fresh one written) once per change.
    */
    static Decision lookUpRemoteClient (const juce::String& peer);

    /** Whether the state file holds the peer as accepted, for any thread (the connection server's
        listener asks it of every socket of another machine or user): from the same reading as
        lookUpRemoteClient, but never creating or repairing the file.
    */
    static bool isAcceptedInStateFile (const juce::String& peer);

    /** Sets the entry's "accepted", appending {"name" "Device", "ipAddress", "accepted"} when the
        address has none (for another user of this machine {"name" "User <name>", "ipAddress"
        127.0.0.1, "userId", "accepted"}), and saves the section. A user of this machine whose id was
        not found is not remembered.
    */
    static void storeRemoteClient (const juce::String& peer, bool accepted);

    /** Sets a property of the peer's entry and saves the section; a peer without an entry (every
        client of this user) changes nothing and writes nothing.
    */
    static void setRemoteClientProperty (const juce::String& peer, const juce::Identifier& property, const juce::var& value);

    /** Sets every entry's "connected" to false; saves the section only when one was true. */
    static void clearConnected();
};
