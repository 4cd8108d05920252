#pragma once

#include "shared/network/messages/CommandMessage.h"
#include "shared/network/dispatch/MessageClientMap.h"
#include "shared/logging/RepeatedLineLog.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>

namespace shared
{
    class Device;

    /** The device server's commands: named operations that a client (by a command message 106) or
        the server's own code runs, addressed by a device key and a command id.

        Registering a command lists it in the registering tree ("CMDs" > "CMD" {"value": id, "name"}),
        so that the published tree shows what a device offers, and stores its handler under the
        tree's "key" (-1 for a tree without one: the server's own "Devices" tree).

        From the network a command runs only when its key and id are registered; anything else is
        dropped. The commands that reach outside the device (import by path, quit, firmware update)
        run only for a peer on this machine. A payload reaches its handler in whatever form it came:
        commands 10, 11 and 13 take none (and ignore one), 0 and 1 a preset name bare or as the first
        element of an array, 8 the profile's bytes bare or in an array, the others an array of their
        arguments; a handler ignores a form its command does not take.

        Message thread only.
    */
    class CommandManager
    {
    public:
        using Message = messages::DeviceCommandMessage;
        using Handler = std::function<void (Message&)>;

        /** Whether a peer address is one of this machine's own. */
        using PeerCheck = std::function<bool (const juce::String& address)>;

        /** Whether the sender of a message may send the commands that reach outside the device. */
        using SenderCheck = std::function<bool (const Message& message)>;

        /** Command ids used across the system. */
        enum CommandId : int
        {
            saveToFile = 0,
            loadFile = 1,
            newProfile = 2,
            newSoundIdProfile = 3,
            saveProfile = 4,
            saveToANewProfile = 5,
            deleteProfile = 6,
            duplicateProfile = 7,
            importSoundIdProfile = 8,
            importTavraProfile = 9,
            rebootDevice = 10,
            quit = 11,
            exportProfile = 12,
            launchDfu = 13
        };

        /** The device key of the application's own commands. */
        static constexpr int applicationKey = -1;

        /** Becomes the map's handler of message 106 (replacing any other). isOnThisMachine defaults to
            isAddressOfThisMachine.
        */
        explicit CommandManager (maronel::network::MessageClientMap& messageMap, PeerCheck isOnThisMachine = {});

        /** Removes the handler of message 106 from the map. */
        virtual ~CommandManager();

        /** Decides the commands that reach outside the device (9, 11, 13) by their sender instead of its
            address: a server knows which user a connection on this machine belongs to. Empty: the
            address check above.
        */
        void setSenderCheck (SenderCheck check)     { senderCheck = std::move (check); }

        /** Registers on the device's tree. */
        void addCommand (Device& device, int id, const juce::String& name, Handler handler);

        /** Appends "CMD" {"value": id, "name": name} to the tree's "CMDs" child (made when missing) and
            stores the handler under the tree's "key" and the id. Registering a key and id again
            replaces the handler (and lists the id twice).
        */
        void addCommand (juce::ValueTree tree, int id, const juce::String& name, Handler handler);

        /** Runs the handler of the message's key and id now, for the server's own code. A key without
            commands does nothing; an unknown id under a known key throws std::bad_function_call.
        */
        void executeCommand (Message& message);

        /** The network path: runs a copy of the message when its key and id are registered and the
            sender may run that command; drops it otherwise.
        */
        void receive (const Message& message);

        /** Forgets every command of the key; a device manager calls it when the device goes, so
            that a late message for the key finds nothing to run.
        */
        void removeCommands (int deviceKey);

        bool hasCommand (int deviceKey, int id) const;

        /** True for the commands a client on another machine may not run: 9, 11 and 13. */
        static bool needsPeerOnThisMachine (int id) noexcept;

        /** True for 127.0.0.1 and every IPv4 address of this machine's interfaces. */
        static bool isAddressOfThisMachine (const juce::String& address);

    private:
        maronel::network::MessageClientMap& messageMap;
        PeerCheck isOnThisMachine;
        SenderCheck senderCheck;
        std::map<juce::int32, std::map<juce::int32, Handler>> handlers;

        // A client may send refused commands without end: each sender's refusals of a command are counted.
        RepeatedLineLog refusedCommands { 32, "other clients' commands",
                                          [] (const juce::String& senderAndCommand, int repeats)
                                          { return "... " + juce::String (repeats) + " more of command " + senderAndCommand.fromFirstOccurrenceOf (" ", false, false)
                                                   + " from " + senderAndCommand.upToFirstOccurrenceOf (" ", false, false) + " refused"; } };

        JUCE_DECLARE_NON_COPYABLE (CommandManager)
    };
}
