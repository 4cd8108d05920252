#pragma once

#include "firmware_updater/DfuInterfaceList.h"
#include "firmware_updater/LibUSBInterface.h"
#include "firmware_updater/ThesyconInterface.h"

#include "tests/support/firmware/FirmwareFile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/usb/EmulatedUsbBus.h"
#include "tests/support/usb/InstalledUsbDrivers.h"
#include "tests/support/usb/SimulatedDeviceMachine.h"
#include "tests/support/usb/UpdatableUsbAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tavra::test
{
    /** The firmware updater as installed beside both drivers, with an emulated TAVRA on usbfs at 1-2 whose
        written firmware reports release 1.2.3 (the test file's version) once it is back in its application.
        The driver backend binds the driver as the updater does: the one over libusb, since a TAVRA is on
        the bus. The bus is the program's: the driver library's libusb stays on the bus it met first.
    */
    class UpdaterOnEmulatedBus : public ::testing::Test
    {
    protected:
        static constexpr std::uint16_t tavraProductId = 0x000E, releaseAfterUpdate = 0x0123;

        // A run waits the protocol's own seconds (the detach, each manifestation); the waits end as soon as it does.
        static constexpr int patienceMs = 120000;

        void SetUp() override
        {
            if (! EmulatedUsbBus::isAvailable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

            machine = std::make_unique<SimulatedDeviceMachine>();
            ASSERT_TRUE (machine->isUsable());
            tavra = UpdatableUsbAudioDevice::plug (EmulatedUsbBus::getShared(), *machine, "1-2", nextAddress(), releaseAfterUpdate);
            ASSERT_NE (tavra, nullptr);
        }

        void TearDown() override
        {
            // Backends first: a destructor waits for its run, which still talks to the unit.
            backends.reset();

            if (tavra != nullptr)
                tavra->unplug();

            for (const auto& unit : others)
                unit->unplug();

            machine.reset();
        }

        /** Another unit of a description (a name or a path) on the bus; the test's to the end. */
        std::shared_ptr<UpdatableUsbAudioDevice> plugAnother (const std::string& sysName, const std::string& description,
                                                              const std::string& serialNumber)
        {
            EmulatedUsbAudioDevice::Settings settings;
            settings.description = description;
            settings.serialNumber = serialNumber;
            auto unit = UpdatableUsbAudioDevice::plug (EmulatedUsbBus::getShared(), *machine, sysName, nextAddress(),
                                                       releaseAfterUpdate, settings);

            if (unit != nullptr)
                others.push_back (unit);

            return unit;
        }

        static ThesyconInterface::Limits quickDriverLimits()
        {
            ThesyconInterface::Limits limits;
            limits.settleMilliseconds = 1;
            limits.handOverPollMilliseconds = 5;
            limits.statusPeriodMilliseconds = 2;
            return limits;
        }

        std::unique_ptr<ThesyconInterface> makeDriverBackend() const
        {
            return std::make_unique<ThesyconInterface> (
                ThesyconInterface::Settings { drivers.settings(), InstalledUsbDrivers::simulatedGuid, "{ASIO}" }, quickDriverLimits());
        }

        /** The product's list of both backends, in the product's order. */
        DfuInterfaceList& makeBothBackends()
        {
            std::vector<std::unique_ptr<Dfu::DfuInterface>> list;
            list.push_back (std::make_unique<LibUSBInterface>());
            list.push_back (makeDriverBackend());
            backends = std::make_unique<DfuInterfaceList> (std::move (list));
            return *backends;
        }

        static FirmwareFile tavraFirmware()
        {
            FirmwareFile file;
            file.productId = tavraProductId;
            file.name = "TAVRA";
            file.images = { FirmwareFile::pattern (3000, 1), FirmwareFile::pattern (1500, 2) };
            return file;
        }

        static std::unique_ptr<FirmwareImage> makeImage (const FirmwareFile& file)
        {
            auto image = std::make_unique<FirmwareImage>();
            const auto bytes = file.build();
            EXPECT_TRUE (image->loadData (bytes.data(), bytes.size(), "firmware.img")) << image->getLastError();
            return image;
        }

        /** What was written to one image of the file, block after block. */
        std::vector<std::uint8_t> writtenTo (int image) const
        {
            return writtenTo (*tavra, image);
        }

        static std::vector<std::uint8_t> writtenTo (const UpdatableUsbAudioDevice& unit, int image)
        {
            std::vector<std::uint8_t> bytes;

            for (const auto& block : unit.getDfuBlocks())
                if (block.image == image)
                    bytes.insert (bytes.end(), block.data.begin(), block.data.end());

            return bytes;
        }

        /** Runs one upgrade through a backend (or the list) to its end, pumping the message thread (the driver
            backend's status timer runs there); its one result, or 1234 when it did not end. */
        template <typename Upgrader>
        int runUpgrade (Upgrader&& start)
        {
            auto calls = std::make_shared<std::atomic<int>> (0);
            auto result = std::make_shared<std::atomic<int>> (1234);

            if (! start ([calls, result] (int r) { *result = r; ++*calls; }))
            {
                ADD_FAILURE() << "the upgrade did not start";
                return 1234;
            }

            EXPECT_TRUE (pumpMessagesUntil ([&] { return calls->load() > 0; }, patienceMs)) << "the upgrade never ended";
            pumpPostedMessages();
            EXPECT_LE (calls->load(), 1) << "one completion per upgrade";
            return result->load();
        }

        /** A unit's device descriptor as the bus lists it now (sysfs), empty while nothing is at its port. */
        static juce::MemoryBlock listedDeviceDescriptor (const std::string& sysName = "1-2")
        {
            juce::MemoryBlock bytes;
            juce::File ("/sys/bus/usb/devices/" + sysName + "/descriptors").loadFileAsData (bytes);
            return bytes;
        }

        /** Waits until the unit is back on the bus in its application with the new firmware's release:
            the re-enumerations a run started have all been carried out. Listings are taken after this, with
            backends made after it, so that none meets a unit half-way through leaving the emulated bus. */
        bool waitForUnitBackWithNewRelease() const
        {
            return waitForUnitBackWithNewRelease (*tavra, "1-2", tavraProductId);
        }

        static bool waitForUnitBackWithNewRelease (const UpdatableUsbAudioDevice& unit, const std::string& sysName,
                                                   std::uint16_t productId)
        {
            return pumpMessagesUntil ([&]
            {
                const auto bytes = listedDeviceDescriptor (sysName);
                const auto* d = static_cast<const std::uint8_t*> (bytes.getData());
                return unit.isUpdated() && bytes.getSize() >= 18
                    && tavra::littleEndian::get<std::uint16_t> (d + 10) == productId
                    && tavra::littleEndian::get<std::uint16_t> (d + 12) == releaseAfterUpdate;
            }, patienceMs);
        }

        LogCapture log;
        InstalledUsbDrivers drivers;
        std::unique_ptr<SimulatedDeviceMachine> machine;
        std::shared_ptr<UpdatableUsbAudioDevice> tavra;
        std::unique_ptr<DfuInterfaceList> backends;
        std::vector<std::shared_ptr<UpdatableUsbAudioDevice>> others;

    private:
        /** Addresses run on from test to test: the bus is the program's. */
        static std::uint8_t nextAddress()
        {
            static std::uint8_t next = 9;
            next = next >= 60 ? 10 : static_cast<std::uint8_t> (next + 1);
            return next;
        }
    };
}
