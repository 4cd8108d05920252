#include "device_server/app/RemoteClientList.h"

#include "shared/model/state/StateFile.h"
#include "shared/model/tree/TreeIds.h"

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

    if (! shared::saveStateSection (section))
        juce::Logger::writeToLog ("The decision about remote client " + address + " could not be saved");
}

void RemoteClientList::setRemoteClientProperty (const juce::String& address, const juce::Identifier& property, const juce::var& value)
{
    auto section = shared::getRemoteClients();
    auto entry = findEntry (section, address);

    if (! entry.isValid())
        return;

    entry.setProperty (property, value, nullptr);
    shared::saveStateSection (section);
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
        shared::saveStateSection (section);
}
