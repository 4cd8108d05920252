#pragma once

#include "device_server/usb/driver/UsbAudioDriver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/usb/EmulatedAudioBus.h"

#include "TavraBuildSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavra::test
{
    /** A test of the Linux driver library, loaded as the binding loads it, against devices of the simulated
        driver on the emulated bus; skipped unless umockdev's preload is active. Each test closes what it
        opened, and what it plugged goes with it.
    */
    class EmulatedDeviceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! EmulatedUsbBus::isAvailable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

            bus = std::make_unique<EmulatedAudioBus>();
            driver = UacLib::UsbAudioDriver::load (juce::File (USBAUDIO_LINUX_LIBRARY));
            ASSERT_TRUE (bus->isUsable());
            ASSERT_TRUE (driver->isLoaded());
        }

        void TearDown() override
        {
            for (auto handle : opened)
                driver->closeDevice (handle);

            bus.reset();

            if (driver != nullptr)
                driver->enumerateDevices(); // the library lets the unplugged devices go
        }

        std::shared_ptr<EmulatedUsbAudioDevice> plug (const std::string& sysName, EmulatedUsbAudioDevice::Settings settings = {})
        {
            auto device = bus->plug (sysName, std::move (settings));
            EXPECT_NE (device, nullptr) << "the machine refused the description";
            return device;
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

                if (instanceIdOf (handle).endsWith ("\\" + juce::String (sysName)))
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
        std::unique_ptr<EmulatedAudioBus> bus;
        std::unique_ptr<UacLib::UsbAudioDriver> driver;
        std::vector<TUsbAudioHandle> opened;
    };

    /** One TAVRA at 1-2, open, its request log empty. */
    class EmulatedTavraTest : public EmulatedDeviceTest
    {
    protected:
        virtual EmulatedUsbAudioDevice::Settings getTavraSettings() const   { return {}; }

        void SetUp() override
        {
            EmulatedDeviceTest::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            tavra = plug ("1-2", getTavraSettings());
            handle = open ("1-2");
            ASSERT_NE (handle, 0u);
            tavra->command ("clear-log");
        }

        std::shared_ptr<EmulatedUsbAudioDevice> tavra;
        TUsbAudioHandle handle = 0;
    };
}
