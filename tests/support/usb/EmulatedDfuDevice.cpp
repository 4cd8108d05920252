/*
 * Presents a DFU function as a whole USB device. It builds the device and configuration
 * descriptors around the function's interfaces, answers standard descriptor requests itself and
 * hands class requests on to the function, which holds the mode, the blocks and the faults. One
 * mutex guards the function, so a test may set faults or read results while another thread runs
 * transfers. It is taken once per public call and is not recursive, so these methods must not call
 * each other.
 */
#include "tests/support/usb/EmulatedDfuDevice.h"

#include "tests/support/usb/EmulatedVendorDevice.h"

#include "platform/usbaudio_sim/HexBytes.h"
#include "shared/bytes/LittleEndian.h"

#include <cstring>
#include <utility>

namespace tavra::test
{
    namespace
    {
        // Appends the value low byte first, as USB descriptors need it: 0x0102 becomes 02 01. The
        // vector grows first because put() writes into bytes that must already exist.
        void append16 (std::vector<std::uint8_t>& out, std::uint16_t value)
        {
            out.resize (out.size() + 2);
            tavra::littleEndian::put (out.data() + out.size() - 2, value);
        }

        EmulatedDfuFunction::Settings functionSettings (const EmulatedDfuDevice::Settings& s)
        {
            // Matched by position, so the order here must follow the fields of
            // EmulatedDfuFunction::Settings.
            return { s.transferSize, s.attributes, s.pollTimeoutMs, s.inDfuMode, s.stallsStatusInApplication, s.returnsAfterDetach };
        }
    }

    EmulatedDfuDevice::EmulatedDfuDevice (Settings s)
        : settings (std::move (s)), function (functionSettings (settings))
    {
    }

    void EmulatedDfuDevice::stallBlock (std::uint16_t n)          { const std::lock_guard<std::mutex> l (lock); function.stallBlock (n); }
    void EmulatedDfuDevice::stayBusyAfterBlock (std::uint16_t n)  { const std::lock_guard<std::mutex> l (lock); function.stayBusyAfterBlock (n); }
    void EmulatedDfuDevice::unplugAtBlock (std::uint16_t n)       { const std::lock_guard<std::mutex> l (lock); function.unplugAtBlock (n); }

    void EmulatedDfuDevice::failAfterBlock (std::uint16_t n, std::uint8_t code)
    {
        const std::lock_guard<std::mutex> l (lock);
        function.failAfterBlock (n, code);
    }

    bool EmulatedDfuDevice::isInDfuMode() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return function.isInDfuMode();
    }

    std::vector<EmulatedDfuDevice::Block> EmulatedDfuDevice::getBlocks() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return function.getBlocks();
    }

    std::vector<ControlTransfer> EmulatedDfuDevice::getClassRequests() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return function.getClassRequests();
    }

    bool EmulatedDfuDevice::takePendingReenumeration()
    {
        const std::lock_guard<std::mutex> l (lock);
        return function.takePendingReenumeration();
    }

    bool EmulatedDfuDevice::takePendingRemoval()
    {
        const std::lock_guard<std::mutex> l (lock);
        return function.takePendingRemoval();
    }

    std::string EmulatedDfuDevice::getDescriptors() const
    {
        const std::lock_guard<std::mutex> l (lock);
        // Asked of the function directly, since this class's own isInDfuMode() would lock the
        // mutex a second time.
        const auto dfuMode = function.isInDfuMode();

        // The device descriptor is 18 bytes (0x12): these 8, three 16-bit values and the last 4.
        // Only the product id differs between the modes.
        std::vector<std::uint8_t> device { 0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, settings.maxPacketSize0 };
        append16 (device, settings.vendorId);
        append16 (device, dfuMode ? settings.dfuProductId : settings.productId);
        append16 (device, settings.bcdDevice);
        // String indexes 1, 2 and 3 for manufacturer, product and serial number, in the order of
        // the texts in answer(), then the count of configurations.
        device.insert (device.end(), { 0x01, 0x02, 0x03, 0x01 });

        // In DFU mode two alternate settings (two memories), as boot loaders have.
        const auto interfaces = function.getInterfaceDescriptors (0, 4, settings.functionalDescriptorInConfiguration, 2);

        std::vector<std::uint8_t> configuration { 0x09, 0x02 };
        // The total length covers this 9-byte header too. With the functional descriptor included,
        // the application gives 9 + 18 = 27 and DFU mode, with its second alternate setting, 9 +
        // 27 = 36.
        append16 (configuration, static_cast<std::uint16_t> (9 + interfaces.size()));
        configuration.insert (configuration.end(), { 0x01, 0x01, 0x00, 0x80, 0xFA });
        configuration.insert (configuration.end(), interfaces.begin(), interfaces.end());

        return usbaudiosim::formatHexBytes (device) + usbaudiosim::formatHexBytes (configuration);
    }

    int EmulatedDfuDevice::setInterface (unsigned int, unsigned int)
    {
        const std::lock_guard<std::mutex> l (lock);
        return function.isGone() ? -ENODEV : 0;
    }

    int EmulatedDfuDevice::reset()
    {
        const std::lock_guard<std::mutex> l (lock);
        return function.reset();
    }

    int EmulatedDfuDevice::answer (const ControlTransfer& setup, std::uint8_t* reply)
    {
        const std::lock_guard<std::mutex> l (lock);

        if (function.isGone())
            return -ENODEV;

        std::vector<std::uint8_t> out;

        // GET_DESCRIPTOR from the device: the high byte of the value is the descriptor type, the
        // low byte its index. 0x0302 asks for string 2, the product.
        if (setup.requestType == 0x80 && setup.request == 6)
        {
            const auto type = setup.value >> 8, index = setup.value & 0xFF;

            // Answered only when the configuration leaves the functional descriptor out; otherwise
            // the request stalls, so a host has one place to find it.
            if (type == 0x21 && ! settings.functionalDescriptorInConfiguration)
                out = function.getFunctionalDescriptor();
            else if (type == 3 && index == 0)
                out = { 4, 3, 0x09, 0x04 };
            else if (type == 3 && index >= 1 && index <= 5)
            {
                // Indexes 4 and 5 name the alternate settings: getDescriptors() passes 4 as the
                // first string index and the function adds the alternate's number.
                const std::string texts[] = { settings.manufacturer, settings.product, settings.serialNumber,
                                              "Firmware", "Boot loader" };
                appendStringDescriptor (out, texts[index - 1]);
            }
            else
                return -EPIPE;

            // A host may ask for less than there is, often to learn the length first: 2 bytes of
            // the 4-byte language list give a reply of 2.
            const auto n = std::min<size_t> (out.size(), setup.length);
            std::memcpy (reply, out.data(), n);
            return static_cast<int> (n);
        }

        // Bits 5 and 6 hold the request type, and 0x20 means class. 0x21 and 0xA1 pass, while a
        // vendor request such as 0xC0 stalls.
        if ((setup.requestType & 0x60) != 0x20)
            return -EPIPE;

        return function.answer (setup, reply);
    }
}
