#include "device_server/app/RemoteClientList.h"

#include "shared/model/state/StateFile.h"
#include "shared/model/tree/TreeIds.h"
#include "platform/SocketPeerOwner.h"
#include "shared/network/messages/ReceivedText.h"
#include "shared/network/tcp/PeerLocation.h"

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

RemoteClientList::Decision RemoteClientList::lookUpRemoteClient (const juce::String& peer)
{
    const auto entry = findEntry (shared::getRemoteClients(), peer);

    if (! entry.isValid())
        return unknown;

    return (bool) entry.getProperty (treeIds::accepted, false) ? accepted : blocked;
}

bool RemoteClientList::isAcceptedInStateFile (const juce::String& peer)
{
    // The last reading of the file and what told it apart; the stamp is looked at for each socket.
    struct Reading
    {
        std::mutex lock;
        juce::File file;
        juce::int64 identity = -1, size = -1, modified = -1;
        juce::ValueTree section;
    };

    static Reading reading;

    const auto file = shared::getStateFileLocation();
    const auto identity = (juce::int64) file.getFileIdentifier(), size = file.getSize();
    const auto modified = file.getLastModificationTime().toMilliseconds();

    const std::scoped_lock sl (reading.lock);

    if (file != reading.file || identity != reading.identity || size != reading.size || modified != reading.modified)
    {
        reading.file = file;
        reading.identity = identity;
        reading.size = size;
        reading.modified = modified;
        reading.section = shared::readRemoteClients (file);
    }

    const auto entry = findEntry (reading.section, peer);
    return entry.isValid() && (bool) entry.getProperty (treeIds::accepted, false);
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
