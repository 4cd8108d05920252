#pragma once

#include "device_server/usb/driver/UsbAudioDriver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/usb/EmulatedUsbAudioDevice.h"

#include "TavraBuildSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavra::test
{
    /** A test of the Linux driver library, loaded as the binding loads it, against devices of the simulated
        driver on the emulated bus; skipped unless umockdev's preload is active. Each test closes what it
        opened and unplugs what it plugged.
    */
    class EmulatedDeviceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! EmulatedUsbBus::isAvailable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

            bus = &EmulatedUsbBus::getShared();
            machine = std::make_unique<SimulatedDeviceMachine>();
            driver = UacLib::UsbAudioDriver::load (juce::File (USBAUDIO_LINUX_LIBRARY));
            ASSERT_TRUE (machine->isUsable());
            ASSERT_TRUE (driver->isLoaded());
        }

        void TearDown() override
        {
            for (auto handle : opened)
                driver->closeDevice (handle);

            for (auto& device : plugged)
                device->unplug();

            for (const auto& sysName : pluggedOthers)
                bus->unplug (sysName);

            if (driver != nullptr)
                driver->enumerateDevices(); // the library lets the unplugged devices go

            plugged.clear();
            machine.reset();
        }

        /** Plugs a device at a port ("1-2"); the next address of the bus. */
        std::shared_ptr<EmulatedUsbAudioDevice> plug (const std::string& sysName, EmulatedUsbAudioDevice::Settings settings = {})
        {
            auto device = EmulatedUsbAudioDevice::plug (*bus, *machine, sysName, nextAddress(), std::move (settings));
            EXPECT_NE (device, nullptr) << "the machine refused the description";

            if (device != nullptr)
                plugged.push_back (device);

            return device;
        }

        /** Plugs a device that is not the simulated driver's (a vendor-request device, another vendor's). */
        void plugOther (EmulatedUsbBus::Plug where)
        {
            where.devnum = nextAddress();
            bus->plug (where);
            pluggedOthers.push_back (where.sysName);
        }

        void plugHub (const std::string& sysName)
        {
            bus->addHub (sysName, nextAddress());
            pluggedOthers.push_back (sysName);
        }

        /** Addresses run on across the tests: the bus is the program's. */
        static std::uint8_t nextAddress()
        {
            static std::uint8_t next = 9;
            next = next >= 250 ? 10 : (std::uint8_t) (next + 1);
            return next;
        }

        /** Enumerates and opens the device at a port; 0 when it is not listed. */
        TUsbAudioHandle open (const std::string& sysName)
        {
            EXPECT_EQ (driver->enumerateDevices(), TSTATUS_SUCCESS);

            for (uint32_t index = 0; index < driver->getDeviceCount(); ++index)
            {
                TUsbAudioHandle handle = 0;

                if (driver->openDeviceByIndex (index, handle) != TSTATUS_SUCCESS)
                    continue;

                juce::String id;
                driver->getDeviceInstanceIdString (handle, id);

                if (id.endsWith ("\\" + juce::String (sysName)))
                {
                    opened.push_back (handle);
                    return handle;
                }

                driver->closeDevice (handle);
            }

            return 0;
        }

        juce::String instanceIdOf (TUsbAudioHandle handle) const
        {
            juce::String id;
            driver->getDeviceInstanceIdString (handle, id);
            return id;
        }

        /** The requests the simulated device logged, without the polling of its change queue. */
        juce::StringArray requestsAt (const EmulatedUsbAudioDevice& device) const
        {
            auto lines = juce::StringArray::fromLines (juce::String (device.command ("log", "--no-polling").text));
            lines.removeEmptyStrings();
            return lines;
        }

        LogCapture log; // the library's lines, kept out of the test's output
        EmulatedUsbBus* bus = nullptr;
        std::unique_ptr<SimulatedDeviceMachine> machine;
        std::unique_ptr<UacLib::UsbAudioDriver> driver;
        std::vector<std::shared_ptr<EmulatedUsbAudioDevice>> plugged;
        std::vector<TUsbAudioHandle> opened;
        std::vector<std::string> pluggedOthers;
    };
}
