#include "device_server/app/RemoteClientList.h"

#include "shared/model/state/StateFile.h"
#include "shared/model/tree/TreeIds.h"
#include "platform/SocketPeerOwner.h"
#include "shared/network/messages/ReceivedText.h"
#include "shared/network/tcp/PeerLocation.h"

#include <map>
#include <utility>
#include <mutex>

using maronel::network::PeerLocation;
namespace treeIds = shared::treeIds;

namespace
{
    // A user's entry matches by the user alone, an address's only where it names no user.
    juce::ValueTree findEntry (const juce::ValueTree& section, const juce::String& peer)
    {
        const auto isUser = PeerLocation::isLocalUserKey (peer);
        const auto userId = PeerLocation::getUserIdOfKey (peer);

        if (isUser && userId < 0)
            return {};

        for (const auto& client : section)
        {
            if (isUser ? (client.hasProperty (RemoteClientList::userId) && client[RemoteClientList::userId].toString() == juce::String (userId))
                       : (! client.hasProperty (RemoteClientList::userId) && client.hasProperty (treeIds::ipAddress)
                          && client[treeIds::ipAddress].toString() == peer))
                return client;
        }

        return {};
    }

    juce::ValueTree makeEntry (const juce::String& peer, bool isAccepted)
    {
        if (! PeerLocation::isLocalUserKey (peer))
            return juce::ValueTree (treeIds::RemoteClient, { { treeIds::name, "Device" },
                                                             { treeIds::ipAddress, peer },
                                                             { treeIds::accepted, isAccepted } });

        const auto id = PeerLocation::getUserIdOfKey (peer);
        return juce::ValueTree (treeIds::RemoteClient, { { treeIds::name, "User " + tavra::platform::getUserName ((unsigned int) id) },
                                                         { treeIds::ipAddress, "127.0.0.1" },
                                                         { RemoteClientList::userId, id },
                                                         { treeIds::accepted, isAccepted } });
    }

    // Names come from peers: cut again here, so no entry, whatever wrote it, can make the file too big to read.
    bool save (const juce::ValueTree& section)
    {
        for (auto client : section)
            if (client.hasProperty (treeIds::name))
                client.setProperty (treeIds::name, maronel::network::cleanPeerName (client[treeIds::name].toString()), nullptr);

        return shared::saveStateSection (section);
    }
}

namespace
{
    /** The decisions of the last reading of the state file, by peer key, and what told that file apart:
        its identity, size and modification time, looked at for each socket. Every write replaces the
        file by a rename, so a change always shows in the identity.
    */
    class Reading
    {
    public:
        /** What the file holds for the peer, read again only when the file has changed. Where the file
            cannot be read, `repair` lets it be set right once per change (initialiseStateFile).
        */
        RemoteClientList::Decision lookUp (const juce::String& peer, bool repair)
        {
            const auto key = keyOf (peer);
            const auto file = shared::getStateFileLocation();

            {
                const std::scoped_lock sl (lock);

                if (auto current = Stamp::of (file); ! (current == stamp) || file != readFile)
                {
                    readFile = file;
                    stamp = current;
                    readOk = read (shared::readRemoteClients (file));
                    repaired = false;
                }

                if (readOk || ! repair || std::exchange (repaired, true))
                {
                    const auto found = decisions.find (key);
                    return key.isEmpty() || found == decisions.end() ? RemoteClientList::unknown : found->second;
                }
            }

            // Outside the lock: the listener's checks go on meanwhile.
            shared::initialiseStateFile (file);
            return lookUp (peer, false);
        }

    private:
        struct Stamp
        {
            juce::int64 identity = -1, size = -1, modified = -1;

            static Stamp of (const juce::File& file)
            {
                return { (juce::int64) file.getFileIdentifier(), file.getSize(), file.getLastModificationTime().toMilliseconds() };
            }

            bool operator== (const Stamp& other) const noexcept
            {
                return identity == other.identity && size == other.size && modified == other.modified;
            }
        };

        /** An entry's key as findEntry matches it: the user's for an entry with "userId", else its address. */
        static juce::String keyOf (const juce::String& peer)
        {
            if (! PeerLocation::isLocalUserKey (peer))
                return peer;

            const auto userId = PeerLocation::getUserIdOfKey (peer);
            return userId < 0 ? juce::String() : "local user " + juce::String (userId);
        }

        bool read (const juce::ValueTree& section)
        {
            decisions.clear();

            // The first entry of a peer is the one that counts.
            for (const auto& client : section)
            {
                const auto key = client.hasProperty (RemoteClientList::userId) ? "local user " + client[RemoteClientList::userId].toString()
                               : client.hasProperty (treeIds::ipAddress)       ? client[treeIds::ipAddress].toString()
                                                                               : juce::String();

                if (key.isNotEmpty())
                    decisions.emplace (key, (bool) client.getProperty (treeIds::accepted, false) ? RemoteClientList::accepted
                                                                                                 : RemoteClientList::blocked);
            }

            return section.isValid();
        }

        std::mutex lock;
        juce::File readFile;
        Stamp stamp;
        bool readOk = false, repaired = false;
        std::map<juce::String, RemoteClientList::Decision> decisions;
    };

    Reading& lastReading()
    {
        static Reading reading;
        return reading;
    }
}

RemoteClientList::Decision RemoteClientList::lookUpRemoteClient (const juce::String& peer)
{
    return lastReading().lookUp (peer, true);
}

bool RemoteClientList::isAcceptedInStateFile (const juce::String& peer)
{
    return lastReading().lookUp (peer, false) == accepted;
}

void RemoteClientList::storeRemoteClient (const juce::String& peer, bool isAccepted)
{
    if (PeerLocation::isLocalUserKey (peer) && PeerLocation::getUserIdOfKey (peer) < 0)
    {
        juce::Logger::writeToLog ("The decision about " + peer + " is not remembered: its user was not found");
        return;
    }

    auto section = shared::getRemoteClients();
    auto entry = findEntry (section, peer);

    if (entry.isValid())
        entry.setProperty (treeIds::accepted, isAccepted, nullptr);
    else
        section.appendChild (makeEntry (peer, isAccepted), nullptr);

    if (! save (section))
        juce::Logger::writeToLog ("The decision about remote client " + peer + " could not be saved");
}

void RemoteClientList::setRemoteClientProperty (const juce::String& peer, const juce::Identifier& property, const juce::var& value)
{
    auto section = shared::getRemoteClients();
    auto entry = findEntry (section, peer);

    if (! entry.isValid())
        return;

    entry.setProperty (property, value, nullptr);
    save (section);
}

void RemoteClientList::clearConnected()
{
    auto section = shared::getRemoteClients();
    bool changed = false;

    for (auto client : section)
    {
        if ((bool) client.getProperty (treeIds::connected, false))
        {
            client.setProperty (treeIds::connected, false, nullptr);
            changed = true;
        }
    }

    if (changed)
        save (section);
}
