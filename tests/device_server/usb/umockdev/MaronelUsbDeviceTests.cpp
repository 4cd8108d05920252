/*
 * Checks how a vendor device opens, names itself and turns its calls into USB control transfers.
 * Each test plugs an emulated device into the bus, lets the watcher find it and calls the device
 * object that the watcher reported. The emulated side records claims, configurations and vendor
 * transfers, and the tests compare these with what the calls should have sent. Failures are
 * compared by the text of the exception.
 */
#include "device_server/usb/vendor/DeviceException.h"
#include "device_server/usb/vendor/MaronelUsbDeviceWatcher.h"
#include "tests/device_server/usb/umockdev/EmulatedBusTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using MaronelDevices::DeviceException;
using MaronelDevices::MaronelUsbDeviceWatcher;
using tavra::test::ControlTransfer;
using tavra::test::EmulatedUsbBus;
using tavra::test::EmulatedVendorDevice;
using tavra::test::WatcherEvents;

namespace
{
    // The vendor interface of the emulated device is interface 1: it shows in the low byte of wIndex.
    constexpr std::uint16_t vendorInterface = 1;

    class UsbDeviceOnEmulatedBus : public tavra::test::EmulatedBusTest
    {
    protected:
        // Plugs in the device before the watcher starts and takes the first device reported. The
        // at() throws if none has been reported by the time startWatcher returns. A configuration
        // of 0 stands for a device that is not configured yet.
        MaronelDevices::MaronelDevice& find (std::uint8_t configuration = 1)
        {
            emulated = bus->plug ({ "1-2", 5, maker, mini, configuration });
            startWatcher();
            return *events.getAdded().at (0);
        }

        MaronelDevices::MaronelDevice& findAndOpen()
        {
            auto& device = find();
            EXPECT_EQ (device.open(), 0);
            return device;
        }

        // Turns the exception into its text so that one EXPECT_EQ checks both that the call threw
        // and what it said. Other exception types pass through and fail the test.
        template <typename Call>
        static std::string thrownText (Call&& call)
        {
            try
            {
                call();
            }
            catch (const DeviceException& e)
            {
                return e.what();
            }

            return "(nothing thrown)";
        }

        std::shared_ptr<EmulatedVendorDevice> emulated;
    };
}

TEST_F (UsbDeviceOnEmulatedBus, OpensAndClaimsTheVendorInterfaceWithoutResettingTheConfiguration)
{
    auto& device = findAndOpen();

    EXPECT_TRUE (device.isOpen());
    // Each also holds for an empty list, so Contains is needed to show that a claim was made at
    // all.
    EXPECT_THAT (emulated->claimedInterfaces(), ::testing::Contains (vendorInterface));
    EXPECT_THAT (emulated->claimedInterfaces(), ::testing::Each (vendorInterface)) << "only the vendor interface";
    EXPECT_TRUE (emulated->configurationsSet().empty()) << "a configured device is left in its configuration";

    device.close();
    EXPECT_FALSE (device.isOpen());
}

TEST_F (UsbDeviceOnEmulatedBus, NamesItselfWithoutTheControlCharactersOfItsProductString)
{
    emulated = bus->plug ({ "1-2", 5, maker, mini, 1 });
    // Set before the watcher starts, so that the device is found with this name. Carriage return,
    // line feed and escape each become one space, which gives the three after "Mini", and the 0x7F
    // at the end becomes the last one.
    emulated->productName = "TAVRA Mini\r\n\x1b[2J12:00:00 forged\x7f";
    startWatcher();

    EXPECT_EQ (events.getAdded().at (0)->getProductName(), "TAVRA Mini   [2J12:00:00 forged ");
}

TEST_F (UsbDeviceOnEmulatedBus, ConfiguresAnUnconfiguredDeviceWithItsOwnConfiguration)
{
    auto& device = find (0);
    ASSERT_EQ (device.open(), 0);

    const auto set = emulated->configurationsSet();
    // Without this check an empty list would satisfy Each below, and a device left unconfigured
    // would pass.
    ASSERT_FALSE (set.empty());
    EXPECT_THAT (set, ::testing::Each (1u)) << "never configuration 0, which unconfigures the device";
}

TEST_F (UsbDeviceOnEmulatedBus, SendsEachVendorRequestAsEncoded)
{
    auto& device = findAndOpen();
    emulated->setParameter ({ 5, 0, 3 }, { 0x00, 0x19 });
    // Two records of four bytes are queued, but getControl below has room for four bytes and so
    // receives just the first.
    emulated->queueChangeRecords ({ 3, 0, 0, 5, 0xFF, 0, 0, 0 });
    emulated->setMeterLevels (1, { 0x1234, 0xBEEF });

    std::uint8_t reply[4] {};
    EXPECT_EQ (device.getParameterValue (5, 0, 3, reply, 2), 2);
    EXPECT_EQ (reply[0], 0x00);
    EXPECT_EQ (reply[1], 0x19);

    const std::uint8_t value[] = { 0x00, 0xF6, 0xFF, 0xFF };
    EXPECT_EQ (device.setParameterValue (2, 1, 0, value, 4), 4);
    EXPECT_EQ (emulated->getParameter ({ 2, 1, 0 }), std::vector<std::uint8_t> (value, value + 4));

    std::uint8_t records[4] {};
    EXPECT_EQ (device.getControl (records, 4), 4);
    EXPECT_EQ (records[0], 3);
    EXPECT_EQ (records[3], 5);

    // Room for three levels asks for 6 bytes. The device has two levels, so the call returns 2 and
    // shrinks the array to match.
    std::vector<std::uint16_t> levels (3);
    EXPECT_EQ (device.getMeterLevels (1, levels), 2);
    EXPECT_EQ (levels, (std::vector<std::uint16_t> { 0x1234, 0xBEEF })) << "resized to the levels received";

    const std::uint8_t command[] = { 7, 8 };
    EXPECT_EQ (device.sendCommandMessage (13, command, 2), 2);

    // The fields are request type, request, value, index, length and data sent. 0xC1 reads from
    // and 0x41 writes to a vendor interface. For parameters, the value holds the id in its high
    // byte and the instance in its low byte, and the index holds the type above the interface
    // number: reading type 5, instance 0, id 3 gives 0x0300 and 0x0501. The comparison also fixes
    // the order of the transfers.
    const std::vector<ControlTransfer> expected {
        { 0xC1, 1, 0x0300, 0x0500 | vendorInterface, 2, {} },
        { 0x41, 1, 0x0001, 0x0200 | vendorInterface, 4, { 0x00, 0xF6, 0xFF, 0xFF } },
        { 0xC1, 3, 0, 0, 4, {} },
        { 0xC1, 4, 1, vendorInterface, 6, {} },
        { 0x41, 5, 13, vendorInterface, 2, { 7, 8 } },
    };
    EXPECT_EQ (emulated->vendorTransfers(), expected);
}

TEST_F (UsbDeviceOnEmulatedBus, AsksFor128MeterLevelsWhenGivenAnEmptyArray)
{
    // An empty array gives no size to ask for, so the request falls back to 128 levels of two
    // bytes, 256 in all. No levels were set on the device, so none come back and the array stays
    // empty.
    auto& device = findAndOpen();
    std::vector<std::uint16_t> levels;

    EXPECT_EQ (device.getMeterLevels (0, levels), 0);
    EXPECT_TRUE (levels.empty());
    ASSERT_EQ (emulated->vendorTransfers().size(), 1u);
    EXPECT_EQ (emulated->vendorTransfers()[0].length, 256);
}

TEST_F (UsbDeviceOnEmulatedBus, ThrowsTheFailureOfEveryRequestWithItsErrorName)
{
    auto& device = findAndOpen();
    // Four requests cover the five calls below, because reading and writing a parameter share
    // request 1 and differ in direction. libusb reports a stalled control request as
    // LIBUSB_ERROR_PIPE.
    for (std::uint8_t request : { 1, 3, 4, 5 })
        emulated->stallRequest (request);

    std::uint8_t buffer[4] {};
    std::vector<std::uint16_t> levels (2);

    EXPECT_EQ (thrownText ([&] { device.getParameterValue (5, 0, 3, buffer, 2); }),
               "getParameterValue() type=5 instance=0 parameterId=3 failed: LIBUSB_ERROR_PIPE");
    EXPECT_EQ (thrownText ([&] { device.setParameterValue (5, 0, 3, buffer, 4); }),
               "failed to send set control request errCode: LIBUSB_ERROR_PIPE");
    EXPECT_EQ (thrownText ([&] { device.getControl (buffer, 4); }),
               "failed to send get control request errCode: LIBUSB_ERROR_PIPE");
    EXPECT_EQ (thrownText ([&] { device.getMeterLevels (1, levels); }),
               "getMeterLevels() id=1 failed: LIBUSB_ERROR_PIPE");
    EXPECT_EQ (thrownText ([&] { device.sendCommandMessage (13, buffer, 1); }),
               "failed to send set control request errCode: LIBUSB_ERROR_PIPE");
    EXPECT_EQ (levels.size(), 2u) << "a failed meter read leaves the array as it was";
}

TEST_F (UsbDeviceOnEmulatedBus, RefusesRequestsOnAClosedDeviceWithoutATransfer)
{
    // Found but not opened: the calls must throw before anything reaches the bus, which the empty
    // transfer list confirms.
    auto& device = find();
    std::uint8_t buffer[4] {};

    EXPECT_EQ (thrownText ([&] { device.getParameterValue (0, 0, 1, buffer, 4); }),
               "Device is not open, failed to send get request");
    EXPECT_EQ (thrownText ([&] { device.sendCommandMessage (13, buffer, 1); }),
               "Device is not open, failed to send set request");
    EXPECT_TRUE (emulated->vendorTransfers().empty());
}

TEST_F (UsbDeviceOnEmulatedBus, RefusesABufferThatDoesNotFitTheRequest)
{
    auto& device = findAndOpen();
    std::uint8_t buffer[4] {};

    // Three misfits: a null buffer with a length of 4, a negative length, and 0x10000, one more
    // than the 16-bit length field of a control transfer can hold. Cut to 16 bits, that last
    // length would become 0.
    EXPECT_THROW (device.getParameterValue (0, 0, 1, nullptr, 4), DeviceException);
    EXPECT_THROW (device.setParameterValue (0, 0, 1, buffer, -1), DeviceException);
    EXPECT_THROW (device.getControl (buffer, 0x10000), DeviceException);
    EXPECT_TRUE (emulated->vendorTransfers().empty());
}
