// Writes that a TAVRA emulated on usbfs refuses, through the Linux driver library, seen by the device
// server and two network clients. Runs under umockdev's preload library.

#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "device_server/usb/uac/UsbDevices.h"
#include "tests/support/models/RefusingTavraOverTheNetwork.h"
#include "tests/support/usb/EmulatedAudioBus.h"
#include "tests/support/usb/InstalledUsbDrivers.h"

#include <gtest/gtest.h>

namespace
{
    // Builds the whole path anew for each test: emulated bus, device list over the driver, clock
    // manager, then the server and its clients in the bench. The clock manager and the bench are
    // handed pointers into the device list, so the list has to exist before either of them.
    struct RefusingTavraOverUsb : public ::testing::Test
    {
        void SetUp() override
        {
            if (! tavra::test::EmulatedUsbBus::isAvailable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

            bus = std::make_unique<tavra::test::EmulatedAudioBus>();
            ASSERT_TRUE (bus->isUsable());
            devices = std::make_unique<UacLib::UsbDevices> (drivers.settings());
            // With any other library bound, the refusals would not pass through the Linux driver,
            // so the test stops here.
            ASSERT_EQ (devices->getDriver().getLibraryFile().getFileName(), "libtavra_usbaudio_linux.so");
            // The clock manager is one instance for the whole process and gets the address of this
            // list's driver, so TearDown deletes it rather than leave it to the next test.
            UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&devices->getDriver()));

            tavra = bus->plug ("1-2", {});
            ASSERT_NE (tavra, nullptr);

            UsbDeviceManager::Settings settings;
            settings.usbDevices = devices.get();
            settings.watchVendorDevices = false;
            settings.startDelayMs = 10;
            settings.arrivalDelayMs = 10;
            settings.audioInterfaceChoices = drivers.folder.getFolder().getChildFile ("choices");

            // A command that the emulated device rejects fails the test as well as returning
            // false, so a fault that was not set cannot go unnoticed.
            bench = std::make_unique<tavra::test::RefusingTavraOverTheNetwork> (settings, [this] (const juce::String& command, const juce::String& arguments)
            {
                const auto reply = tavra->command (command.toStdString(), arguments.toStdString());
                EXPECT_TRUE (reply.ok) << command << " " << arguments << ": " << reply.text;
                return reply.ok;
            });
            ASSERT_TRUE (bench->start());
        }

        // GoogleTest calls this after a skip or a failed assertion in SetUp too, so the pointers
        // may still be null.
        void TearDown() override
        {
            bench.reset();
            // The bus goes while the list still lives, and the messages pumped next let the list
            // drop its device before it is destroyed.
            bus.reset();

            if (devices != nullptr)
                tavra::test::pumpMessagesUntil ([this] { return devices->getDevices().empty(); });

            devices.reset();
            UacLib::ClockManager::deleteInstance();
        }

        tavra::test::ScopedEnvironmentVariable driverSetting { "TAVRA_USB_DRIVER", "usb" };
        tavra::test::InstalledUsbDrivers drivers;
        std::unique_ptr<tavra::test::EmulatedAudioBus> bus;
        std::unique_ptr<UacLib::UsbDevices> devices;
        std::shared_ptr<tavra::test::EmulatedUsbAudioDevice> tavra;
        std::unique_ptr<tavra::test::RefusingTavraOverTheNetwork> bench;
    };
}

TEST_F (RefusingTavraOverUsb, EveryKindOfWriteItRefusesEndsAtItsValueForEveryClientIsToldAndGoesThroughOnceTheFaultIsGone)
{
    // A time-out is a request libusb waits for until its time is up: one kind shows it, the others
    // every other rule.
    auto rules = tavra::test::failureRules();
    const auto timeOut = std::find_if (rules.begin(), rules.end(), [] (const auto& r) { return juce::String (r.rule).contains ("timeout"); });
    ASSERT_NE (timeOut, rules.end());
    // Copied before the erase, which invalidates the iterator.
    const auto timeOutRule = *timeOut;
    rules.erase (timeOut);

    const auto writes = tavra::test::tavraWriteKinds();
    bench->checkEveryRefusal (writes, rules);
    bench->checkEveryRefusal ({ writes.front() }, { timeOutRule });
}
