/*
 * Keeps command handlers in a two-level map, device key then command id. Registration writes the
 * command into a tree and its handler into the map. A network message passes through receive,
 * which checks registration and, for some ids, the sender before it reaches executeCommand; a
 * direct call to executeCommand skips the sender check. Removing a key's commands clears the map
 * only and leaves the tree's list as it is.
 */
#include "shared/model/devices/CommandManager.h"
#include "shared/network/tcp/PeerLocation.h"

#include "shared/model/devices/Device.h"
#include "shared/model/tree/TreeIds.h"

namespace shared
{
    CommandManager::CommandManager (maronel::network::MessageClientMap& map, PeerCheck check)
        : messageMap (map),
          isOnThisMachine (check ? std::move (check) : PeerCheck (&CommandManager::isAddressOfThisMachine))
    {
        messageMap.addHandler<Message> ([this] (const Message& m) { receive (m); });
    }

    CommandManager::~CommandManager()
    {
        // The registered lambda holds this, so it has to leave the map before the object is gone.
        messageMap.removeHandler<Message>();
    }

    void CommandManager::addCommand (Device& device, int id, const juce::String& name, Handler handler)
    {
        addCommand (device.tree, id, name, std::move (handler));
    }

    void CommandManager::addCommand (juce::ValueTree tree, int id, const juce::String& name, Handler handler)
    {
        // The key is read once, here: a tree that gets its key later stays registered under
        // applicationKey, so a device needs its key first.
        const auto key = tree.hasProperty (treeIds::key) ? (int) tree[treeIds::key] : applicationKey;

        // A ValueTree is a handle to shared data, so nodes added through this by-value copy show
        // up in the caller's tree.
        auto commands = tree.getChildWithName (treeIds::CMDs);

        if (! commands.isValid())
        {
            commands = juce::ValueTree (treeIds::CMDs);
            tree.appendChild (commands, nullptr);
        }

        commands.appendChild (juce::ValueTree (treeIds::CMD, { { treeIds::value, id }, { treeIds::name, name } }), nullptr);
        handlers[key][id] = std::move (handler);
    }

    void CommandManager::executeCommand (Message& message)
    {
        const auto device = handlers.find (message.deviceKey);

        if (device == handlers.end())
            return;

        const auto command = device->second.find (message.commandId);

        if (command == device->second.end() || ! command->second)
            throw std::bad_function_call();

        // A handler may register or remove commands; run a copy.
        auto handler = command->second;
        handler (message);
    }

    void CommandManager::receive (const Message& message)
    {
        if (! hasCommand (message.deviceKey, message.commandId))
            return;

        // A sender check, once set, replaces the address check; the two are not combined.
        if (needsPeerOnThisMachine (message.commandId) && ! (senderCheck != nullptr ? senderCheck (message) : isOnThisMachine (message.address)))
        {
            // The address comes first and the id after a space because the log's summary text
            // splits this key at the first space.
            refusedCommands.write (message.address + " " + juce::String (message.commandId),
                                   "Command " + juce::String (message.commandId) + " from " + message.address
                                       + " refused: only this user's clients on this machine may send it");
            return;
        }

        // Payloads come in every form a peer may send (none, a bare value, an array of arguments):
        // each handler reads the forms its command takes and ignores the rest.
        auto copy = message;
        executeCommand (copy);
    }

    void CommandManager::removeCommands (int deviceKey)
    {
        handlers.erase (deviceKey);
    }

    bool CommandManager::hasCommand (int deviceKey, int id) const
    {
        const auto device = handlers.find (deviceKey);
        // count comes before at, which throws for an unknown id; an empty handler counts as no
        // command.
        return device != handlers.end() && device->second.count (id) != 0 && device->second.at (id) != nullptr;
    }

    bool CommandManager::needsPeerOnThisMachine (int id) noexcept
    {
        return id == importTavraProfile || id == quit || id == launchDfu;
    }

    bool CommandManager::isAddressOfThisMachine (const juce::String& address)
    {
        return maronel::network::isAddressOfThisMachine (address);
    }
}
