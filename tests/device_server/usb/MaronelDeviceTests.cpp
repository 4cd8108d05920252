/*
 * Checks three helpers that need no USB device attached: the text form of a vendor and product id,
 * the message a DeviceException builds, and the filter that decides which products the watcher
 * accepts. Each is called directly with fixed values.
 */
#include "device_server/usb/vendor/DeviceException.h"
#include "device_server/usb/vendor/MaronelDevice.h"
#include "device_server/usb/vendor/MaronelUsbDeviceWatcher.h"

#include <libusb-1.0/libusb.h>

#include <gtest/gtest.h>

using MaronelDevices::MaronelUsbDeviceWatcher;

TEST (MaronelDevice, WritesItsIdsAsZeroPaddedLowercaseHex)
{
    EXPECT_EQ (MaronelDevices::formatIds (0x0A1B, 0x0013), "0a1b:0013");
    EXPECT_EQ (MaronelDevices::formatIds (0xFFFF, 0x0000), "ffff:0000");
}

TEST (DeviceException, CarriesItsTextWithTheLibusbErrorNameWhenGivenOne)
{
    EXPECT_STREQ (MaronelDevices::DeviceException ("failed to get device descriptor").what(),
                  "failed to get device descriptor");
    // The error code is turned into its libusb name and appended; without a code, as above, the
    // text stays untouched.
    EXPECT_STREQ (MaronelDevices::DeviceException ("failed to send get control request", LIBUSB_ERROR_PIPE).what(),
                  "failed to send get control request errCode: LIBUSB_ERROR_PIPE");
}

TEST (MaronelUsbDeviceManager, FilterMatchesTheProductOrAnyProductOfTheVendorWith0xFFFF)
{
    struct Case { std::vector<MaronelUsbDeviceWatcher::ProductId> filter; std::uint16_t vendor, product; bool accepted; };

    // The vendor must match even when the product is 0xFFFF, one matching entry is enough, and an
    // empty filter accepts nothing.
    const Case cases[] = {
        { { { 0x0A1B, 0x0013 } }, 0x0A1B, 0x0013, true },
        { { { 0x0A1B, 0x0013 } }, 0x0A1B, 0x000E, false }, // the main product is an Audio Class device
        { { { 0x0A1B, 0x0013 } }, 0x1B0A, 0x0013, false },
        { { { 0x0A1B, 0xFFFF } }, 0x0A1B, 0x000E, true },
        { { { 0x0A1B, 0xFFFF } }, 0x0A1C, 0x0013, false },
        { { { 0x0A1B, 0x000E }, { 0x0A1B, 0x0013 } }, 0x0A1B, 0x0013, true },
        { {}, 0x0A1B, 0x0013, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MaronelUsbDeviceWatcher::filterAccepts (c.filter, c.vendor, c.product), c.accepted)
            << std::hex << c.vendor << ":" << c.product;
}
