#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The device server's decisions about clients on other machines, kept by IPv4 address in the
    "RemoteClients" section of the per-user state file:

        "RemoteClients" > "RemoteClient" {"name", "ipAddress", "accepted", "connected"}

    The control program shows and edits the same section. Every operation reads the file afresh and
    every write replaces only this section; the first entry whose "ipAddress" equals the address
    (exactly) is the one that counts. Every save passes each entry's "name" through cleanPeerName.

    Message thread only.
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

    /** What the state file holds for the address. */
    static Decision lookUpRemoteClient (const juce::String& address);

    /** Sets the entry's "accepted", appending {"name" "Device", "ipAddress", "accepted"} when the
        address has none, and saves the section.
    */
    static void storeRemoteClient (const juce::String& address, bool accepted);

    /** Sets a property of the address's entry and saves the section; an address without an entry
        (every client on this machine) changes nothing and writes nothing.
    */
    static void setRemoteClientProperty (const juce::String& address, const juce::Identifier& property, const juce::var& value);

    /** Sets every entry's "connected" to false; saves the section only when one was true. */
    static void clearConnected();
};
