#pragma once

#include "device_server/models/UsbDeviceManager.h"
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "shared/network/controller/NetworkController.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/usb/EmulatedAudioBus.h"
#include "tests/support/usb/InstalledUsbDrivers.h"

#include <memory>
#include <string>

namespace tavra::test
{
    /** The device server's device manager over the driver library the binding picks for devices on the
        emulated bus (the Linux one), with a recording host for its alerts and tray entries, in folders of
        its own. Needs umockdev's preload library: isUsable() says whether it is there.
    */
    class UsbDeviceManagerOverUsb
    {
    public:
        UsbDeviceManagerOverUsb()
        {
            if (! EmulatedUsbBus::isAvailable())
                return;

            bus = std::make_unique<EmulatedAudioBus>();
            devices = std::make_unique<UacLib::UsbDevices> (drivers.settings());
            UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&devices->getDriver()));
        }

        ~UsbDeviceManagerOverUsb()
        {
            manager.reset();
            bus.reset();

            if (devices != nullptr)
                pumpMessagesUntil ([this] { return devices->getDevices().empty(); });

            devices.reset();
            UacLib::ClockManager::deleteInstance();
        }

        bool isUsable() const
        {
            return bus != nullptr && devices->getDriver().getLibraryFile().getFileName() == "libtavra_usbaudio_linux.so";
        }

        /** A TAVRA that plays and records at a port; `held`: the system's audio driver holds its audio
            interfaces. */
        std::shared_ptr<EmulatedUsbAudioDevice> plugTavra (const std::string& sysName, bool held)
        {
            EmulatedUsbAudioDevice::Settings settings;
            settings.audioDriverBound = held;
            settings.streamingInterfaces = 2;
            return bus->plug (sysName, settings);
        }

        /** `watchVendorDevices`: the TAVRA Mini's watcher runs too, on the same bus. */
        void startManager (bool watchVendorDevices = false)
        {
            UsbDeviceManager::Settings settings;
            settings.usbDevices = devices.get();
            settings.watchVendorDevices = watchVendorDevices;
            settings.startDelayMs = 10;
            settings.arrivalDelayMs = 10;
            settings.audioInterfaceChoices = choices;
            manager = std::make_unique<UsbDeviceManager> (controller, &commands, settings);
            manager->start();
        }

        /** The published node of the device at a port, waited for; invalid when none came. */
        juce::ValueTree nodeAt (const std::string& sysName)
        {
            juce::ValueTree found;

            pumpMessagesUntil ([&]
            {
                for (auto& device : manager->getDevices())
                    if (device->tree["uid"].toString().endsWith ("\\" + juce::String (sysName)))
                        found = device->tree;

                return found.isValid();
            }, 60000);

            return found;
        }

        /** The texts of the tray entries as the tray menu shows them, one a line; "(greyed)" after one that
            cannot be chosen. */
        juce::String trayLines() const
        {
            juce::PopupMenu menu;

            for (auto* item : host.trayItems)
                item->addItems (menu);

            juce::StringArray lines;

            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                lines.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (greyed)"));

            return lines.joinIntoString ("\n");
        }

        /** Chooses the tray entry whose text starts so; false when there is none to choose. */
        bool chooseTrayLine (const juce::String& start) const
        {
            juce::PopupMenu menu;

            for (auto* item : host.trayItems)
                item->addItems (menu);

            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                if (it.getItem().text.startsWith (start) && it.getItem().isEnabled && it.getItem().action != nullptr)
                {
                    it.getItem().action();
                    return true;
                }

            return false;
        }

        LogCapture log;
        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        ScopedEnvironmentVariable driverSetting { "TAVRA_USB_DRIVER", "usb" };
        const juce::File choices = folder.getFolder().getChildFile ("choices");
        InstalledUsbDrivers drivers;
        RecordingDeviceServerHost host;
        std::unique_ptr<EmulatedAudioBus> bus;
        std::unique_ptr<UacLib::UsbDevices> devices;
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::Server, "MDM (test)" } };
        shared::CommandManager commands { controller.getMessageClientMap() };
        std::unique_ptr<UsbDeviceManager> manager;
    };
}
