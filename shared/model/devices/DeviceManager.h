#pragma once

#include "shared/model/devices/Device.h"
#include "shared/network/dispatch/ListenerArray.h"
#include "shared/network/dispatch/MessageBroadcaster.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace maronel::network
{
    class NetworkController;
}

namespace shared
{
    class CommandManager;

    /** The devices a program knows, and the listeners told when one is published or withdrawn.

        The base of the device server's USB device manager and of a client's NetworkDeviceClient.
        Every device gets a key from one process-wide counter when it is published (unless it has
        one); messages, meters and commands address a device by that key. Keys are never reused.

        Message thread only.
    */
    class DeviceManager
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void deviceAdded (Device*) {}

            /** Called before the device is destroyed. */
            virtual void deviceRemoved (Device*) {}
        };

        /** commandManager: the device server's command registry; clients pass none. */
        DeviceManager (maronel::network::NetworkController& controller, CommandManager* commandManager = nullptr);
        virtual ~DeviceManager();

        /** Starts finding devices; the base finds none. */
        virtual void start() {}

        /** Gives the device node the next key ("key" property) when the pointer is not null. Keys
            come from one counter per process, start at 0 and are never reused; -1 is never given
            (it addresses the server's own "Devices" tree).
        */
        static void assignDeviceKey (Device* device);
        static void assignKey (Device* device)     { assignDeviceKey (device); }

        /** Takes the device, gives its node a key when it has none, and tells every listener
            deviceAdded, in the order they were added. Returns the device.
        */
        Device* addDevice (std::unique_ptr<Device> device);

        /** Tells every listener deviceRemoved, forgets the commands registered under the device's
            key, then destroys the device; the others keep their order. Does nothing for a device
            this manager does not hold.
        */
        void removeDevice (Device* device);

        /** The first device whose node's "uid" equals uid, or null. */
        Device* findDeviceByUid (const juce::String& uid) const;

        const std::vector<std::unique_ptr<Device>>& getDevices() const noexcept   { return devices; }

        /** Adds the listener unless it is there, then tells it deviceAdded for every device already
            held, in order (on every call, so a listener added again hears them again).
        */
        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        maronel::network::NetworkController& getController() const noexcept   { return controller; }
        maronel::network::MessageBroadcaster& getBroadcaster() noexcept         { return broadcaster; }
        CommandManager* getCommandManager() const noexcept                      { return commandManager; }

    protected:
        maronel::network::NetworkController& controller;
        maronel::network::MessageBroadcaster broadcaster;
        CommandManager* commandManager;
        std::vector<std::unique_ptr<Device>> devices;
        maronel::network::ListenerArray<Listener> listeners;

    private:
        JUCE_DECLARE_NON_COPYABLE (DeviceManager)
    };
}
