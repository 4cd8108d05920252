#include "device_server/app/RemoteClientList.h"

#include "shared/model/state/StateFile.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/network/messages/ReceivedText.h"

namespace treeIds = shared::treeIds;

namespace
{
    juce::ValueTree findEntry (const juce::ValueTree& section, const juce::String& address)
    {
        for (const auto& client : section)
            if (client.hasProperty (treeIds::ipAddress) && client[treeIds::ipAddress].toString() == address)
                return client;

        return {};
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

RemoteClientList::Decision RemoteClientList::lookUpRemoteClient (const juce::String& address)
{
    const auto entry = findEntry (shared::getRemoteClients(), address);

    if (! entry.isValid())
        return unknown;

    return (bool) entry.getProperty (treeIds::accepted, false) ? accepted : blocked;
}

void RemoteClientList::storeRemoteClient (const juce::String& address, bool isAccepted)
{
    auto section = shared::getRemoteClients();
    auto entry = findEntry (section, address);

    if (entry.isValid())
        entry.setProperty (treeIds::accepted, isAccepted, nullptr);
    else
        section.appendChild (juce::ValueTree (treeIds::RemoteClient, { { treeIds::name, "Device" },
                                                                  { treeIds::ipAddress, address },
                                                                  { treeIds::accepted, isAccepted } }), nullptr);

    if (! save (section))
        juce::Logger::writeToLog ("The decision about remote client " + address + " could not be saved");
}

void RemoteClientList::setRemoteClientProperty (const juce::String& address, const juce::Identifier& property, const juce::var& value)
{
    auto section = shared::getRemoteClients();
    auto entry = findEntry (section, address);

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
