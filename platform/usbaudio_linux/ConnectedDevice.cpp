/*
 * Represents one USB audio device through libusb, from its place on the bus to class requests and
 * the hand-over of its interfaces between the kernel's driver and this process. The identify
 * method comes first: it opens the handle and finds the audio-control interface that requests and
 * claims depend on. The first request claims that interface if it is free, whereas
 * takeAudioControl also detaches the kernel's driver. Two flags under the lock keep these apart:
 * claimed means the interface is held here, taken means a kernel driver was detached and is owed
 * its interfaces back. Methods ending in Locked expect the caller to hold the lock, which is not
 * recursive.
 */
#include "platform/usbaudio_linux/ConnectedDevice.h"

#include "platform/usbaudio_linux/DriverLog.h"
#include "platform/usbaudio_linux/LibUsbStatus.h"
#include "platform/usbaudio_linux/TUsbAudioAnswers.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace usbaudiolinux
{
    namespace
    {
        constexpr int maxPortDepth = 7;
        constexpr std::uint16_t englishUs = 0x0409;

        // Makes one UTF-16 unit of each char, which is right for ASCII alone; the ids and the
        // location passed here are ASCII.
        std::u16string widen (const std::string& text)
        {
            return std::u16string (text.begin(), text.end());
        }

        // The capacity includes the closing zero and must be at least 1, or the subtraction wraps.
        // Longer text is cut.
        void copyText (const std::u16string& text, char16_t* buffer, std::size_t capacity)
        {
            const auto count = std::min (text.size(), capacity - 1);
            std::copy (text.begin(), text.begin() + (std::ptrdiff_t) count, buffer);
            buffer[count] = 0;
        }
    }

    // Takes a reference of its own, so the device stays usable after the list it came from is
    // freed; the destructor drops it. Nothing is opened yet.
    ConnectedDevice::ConnectedDevice (libusb_device* listed)
        : device (libusb_ref_device (listed))
    {
        busNumber = libusb_get_bus_number (device);
        std::uint8_t ports[maxPortDepth] {};
        const auto depth = libusb_get_port_numbers (device, ports, maxPortDepth);
        // A negative depth is an error code; it becomes an empty path, leaving the bus number
        // alone as the location.
        portPath.assign (ports, ports + std::max (depth, 0));

        // Bus 3 with ports 1 and 4 becomes "3-1.4".
        location = std::to_string (busNumber);

        for (size_t i = 0; i < portPath.size(); ++i)
            location += (i == 0 ? "-" : ".") + std::to_string (portPath[i]);
    }

    ConnectedDevice::~ConnectedDevice()
    {
        {
            // The interfaces go back before the handle is closed, because releasing and attaching
            // both need it open.
            const std::lock_guard<std::mutex> l (lock);
            returnLocked();
        }

        if (handle != nullptr)
            libusb_close (handle);

        libusb_unref_device (device);
    }

    // Reads the ids, opens the device, then parses its configuration; the strings come last
    // because they need the handle and a language. After a later failure the handle stays open
    // until the destructor closes it.
    TUsbAudioStatus ConnectedDevice::identify()
    {
        libusb_device_descriptor descriptor {};

        if (const auto r = libusb_get_device_descriptor (device, &descriptor); r < 0)
            return statusOfLibUsbResult (r);

        vendorId = descriptor.idVendor;
        productId = descriptor.idProduct;
        releaseNumber = descriptor.bcdDevice;

        if (const auto r = libusb_open (device, &handle); r < 0)
        {
            // A null handle is how the destructor and the hold checks recognise a device that is
            // not open.
            handle = nullptr;
            return statusOfLibUsbResult (r);
        }

        if (const auto status = readConfigurationDescriptor(); status != TSTATUS_SUCCESS)
            return status;

        if (! parsed.audioControlInterface.has_value())
            return TSTATUS_NOT_SUPPORTED;

        audioControl = *parsed.audioControlInterface;

        std::u16string languages;
        // String index 0 returns language ids instead of text. The first one serves the device's
        // own texts and later calls that name no language.
        firstLanguage = readString (0, 0, languages) == TSTATUS_SUCCESS && ! languages.empty() ? (std::uint16_t) languages[0] : englishUs;

        // A text the device does not give stays empty, as a device without a serial number has none.
        const std::pair<std::uint8_t, std::u16string*> texts[] = { { descriptor.iSerialNumber, &serialNumber },
                                                                   { descriptor.iProduct, &productName },
                                                                   { descriptor.iManufacturer, &manufacturer } };

        // Index 0 in the device descriptor means that there is no such string. An unreadable one
        // does not fail the identification.
        for (const auto& [index, text] : texts)
            if (index != 0 && readString (index, firstLanguage, *text) != TSTATUS_SUCCESS)
                text->clear();

        char ids[64];
        std::snprintf (ids, sizeof (ids), "USB\\VID_%04X&PID_%04X\\", vendorId, productId);
        // The location keeps two equal devices without serial numbers apart: vendor 0x1234,
        // product 0x0001 at 3-1.4 gives USB\VID_1234&PID_0001\-\3-1.4.
        instanceId = widen (ids) + (serialNumber.empty() ? u"-" : serialNumber) + u"\\" + widen (location);
        return TSTATUS_SUCCESS;
    }

    // Reads the configuration at index 0 in two steps, since its full length is known only from
    // the 9-byte header.
    TUsbAudioStatus ConnectedDevice::readConfigurationDescriptor()
    {
        std::uint8_t header[9] {};
        const auto r = libusb_get_descriptor (handle, LIBUSB_DT_CONFIG, 0, header, sizeof (header));

        if (r < (int) sizeof (header))
            return r < 0 ? statusOfLibUsbResult (r) : TSTATUS_REQUEST_FAILED;

        // The total length is little-endian in bytes 2 and 3: 0x2C, 0x01 gives 0x012C, or 300
        // bytes.
        const auto total = (std::uint16_t) (header[2] | header[3] << 8);
        configuration.assign (total, 0);
        const auto whole = libusb_get_descriptor (handle, LIBUSB_DT_CONFIG, 0, configuration.data(), total);

        if (whole < 0)
            return statusOfLibUsbResult (whole);

        // Drops the zero padding after a short reply, so that parsing and getConfigDescriptor see
        // just the bytes received.
        configuration.resize ((size_t) whole);
        parsed = AudioClassConfiguration::parse (configuration.data(), configuration.size());
        return TSTATUS_SUCCESS;
    }

    // Replaces the text only on success; on failure the caller's string is untouched.
    TUsbAudioStatus ConnectedDevice::readString (std::uint8_t index, std::uint16_t languageId, std::u16string& text)
    {
        std::uint8_t bytes[255] {};
        const auto r = libusb_get_string_descriptor (handle, index, languageId, bytes, sizeof (bytes));

        if (r < 0)
            return statusOfLibUsbResult (r);

        if (r < 2 || bytes[1] != LIBUSB_DT_STRING)
            return TSTATUS_REQUEST_FAILED;

        // The device's stated length may differ from what arrived, so the smaller one counts.
        const auto length = std::min<int> (r, bytes[0]);
        text.clear();

        // Skips the two header bytes and joins little-endian pairs. An odd last byte is dropped: a
        // length of 7 yields two characters.
        for (int i = 2; i + 1 < length; i += 2)
            text += (char16_t) (bytes[i] | bytes[i + 1] << 8);

        return TSTATUS_SUCCESS;
    }

    void ConnectedDevice::getProperties (TUsbAudioDeviceProperties& properties)
    {
        std::memset (&properties, 0, sizeof (properties));
        properties.usbVendorId = vendorId;
        properties.usbProductId = productId;
        properties.usbRevisionId = releaseNumber;
        copyText (serialNumber, properties.serialNumberString, TUSBAUDIO_MAX_STRING_CHARS);
        copyText (productName, properties.productString, TUSBAUDIO_MAX_STRING_CHARS);
        copyText (manufacturer, properties.manufacturerString, TUSBAUDIO_MAX_STRING_CHARS);
        // The three checks lock one after another, so the flags are not a single snapshot. The
        // last check may briefly claim the interface.
        properties.flags = (isAudioControlHeldElsewhere() ? TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_BUSY : 0)
                         | (hasTakenAudioControl() ? TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_TAKEN : 0)
                         | (isAudioControlHeldByProgram() ? TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_HELD_BY_PROGRAM : 0);
    }

    // When the buffer is too small nothing is copied and returned is not set.
    TUsbAudioStatus ConnectedDevice::getConfigDescriptor (void* buffer, std::uint32_t size, std::uint32_t& returned) const
    {
        if (configuration.size() > size)
            return TSTATUS_BUFFER_TOO_SMALL;

        std::memcpy (buffer, configuration.data(), configuration.size());
        returned = (std::uint32_t) configuration.size();
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus ConnectedDevice::getString (std::uint8_t index, std::uint16_t languageId, std::u16string& text)
    {
        // Index 0 holds the languages, not a text.
        if (index == 0)
            return TSTATUS_INVALID_PARAMETER;

        return readString (index, languageId == 0 ? firstLanguage : languageId, text);
    }

    //==============================================================================
    TUsbAudioStatus ConnectedDevice::request (bool toHost, std::uint8_t bRequest, std::uint16_t wValue, std::uint8_t entity,
                                              std::uint8_t* buffer, std::uint32_t length, std::uint32_t& transferred,
                                              std::uint32_t timeoutMs)
    {
        transferred = 0;

        // The length field of a control transfer has 16 bits; a larger value would be cut by the
        // cast below.
        if (length > 0xFFFF)
            return TSTATUS_INVALID_PARAMETER;

        {
            // Claims on first use and keeps the claim for later requests. The lock ends with this
            // block, so a slow transfer does not block the state queries, and logFailure can take
            // the lock itself.
            const std::lock_guard<std::mutex> l (lock);

            if (! claimed)
                if (const auto status = claimLocked(); status != TSTATUS_SUCCESS)
                    return status;
        }

        // Both values address a class request to an interface; the top bit sets the direction, to
        // the host in 0xA1 and to the device in 0x21.
        const std::uint8_t bmRequestType = toHost ? 0xA1 : 0x21;
        // The entity id fills the high byte and the interface number the low one: entity 40 on
        // interface 1 gives 0x2801.
        const auto wIndex = (std::uint16_t) (entity << 8 | audioControl);
        const auto r = libusb_control_transfer (handle, bmRequestType, bRequest, wValue, wIndex, buffer,
                                                (std::uint16_t) length, timeoutMs);

        if (r < 0)
        {
            logFailure ("request", bmRequestType, bRequest, wValue, wIndex, r);
            return statusOfLibUsbResult (r);
        }

        // Forgets the last failure after a success, so that the same failure is logged again if it
        // returns.
        if (lastFailure.load() != 0)
            lastFailure = 0;

        transferred = (std::uint32_t) std::min<int> (r, (int) length); // a short reply stands
        return TSTATUS_SUCCESS;
    }

    void ConnectedDevice::logFailure (const char* what, std::uint8_t bmRequestType, std::uint8_t bRequest, std::uint16_t wValue,
                                      std::uint16_t wIndex, int error)
    {
        // A failure repeated by the next request (a device polled while it is gone) is told once.
        const auto key = (std::uint32_t) bRequest << 24 ^ (std::uint32_t) wIndex << 8 ^ wValue ^ bmRequestType;
        const std::lock_guard<std::mutex> l (lock);

        // Both must match: another error from the same request, or the same error from another
        // one, gets its own line.
        if (error == lastFailure && key == lastFailedRequest)
            return;

        lastFailure = error;
        lastFailedRequest = key;

        char line[192];
        std::snprintf (line, sizeof (line), "USB %s to %s failed: bmRequestType 0x%02X bRequest %u wValue 0x%04X wIndex 0x%04X: %s (%s)",
                       what, location.c_str(), bmRequestType, bRequest, wValue, wIndex, libusb_error_name (error),
                       getStatusCodeText (statusOfLibUsbResult (error)));
        DriverLog::write (line);
    }

    //==============================================================================
    TUsbAudioStatus ConnectedDevice::claimLocked()
    {
        const auto r = libusb_claim_interface (handle, audioControl);

        if (r < 0)
        {
            // usbfs refuses a claim another open file holds (no kernel driver: another program's).
            if (r == LIBUSB_ERROR_BUSY && ! toldHeldByProgram && libusb_kernel_driver_active (handle, audioControl) == 0)
            {
                // Keeps repeated requests from filling the log; the next successful claim re-arms
                // the message.
                toldHeldByProgram = true;
                DriverLog::write ("the audio-control interface of " + location + " is held by another program");
            }

            return statusOfLibUsbResult (r);
        }

        claimed = true;
        toldHeldByProgram = false;
        return TSTATUS_SUCCESS;
    }

    // Tells whether the kernel's driver is bound to the interface while it is not claimed here. An
    // error from the query counts as not held.
    bool ConnectedDevice::isAudioControlHeldElsewhere()
    {
        const std::lock_guard<std::mutex> l (lock);
        return ! claimed && handle != nullptr && libusb_kernel_driver_active (handle, audioControl) == 1;
    }

    bool ConnectedDevice::isAudioControlHeldByProgram()
    {
        const std::lock_guard<std::mutex> l (lock);

        // An own claim, a bound kernel driver and a failed query all rule out the trial claim
        // below.
        if (claimed || handle == nullptr || libusb_kernel_driver_active (handle, audioControl) != 0)
            return false;

        // Only usbfs knows another program's claim: one is tried, and a claim that succeeds is given back at
        // once, so that asking never keeps another program (the device server) from the interface.
        const auto status = claimLocked();

        if (status == TSTATUS_SUCCESS)
        {
            libusb_release_interface (handle, audioControl);
            claimed = false;
        }

        // Other claim errors, such as an unplugged device, do not count as held by a program.
        return status == TSTATUS_AUDIO_CONTROL_BUSY;
    }

    // Stays false when a free interface was simply claimed, since no kernel driver was detached.
    bool ConnectedDevice::hasTakenAudioControl() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return taken;
    }

    TUsbAudioStatus ConnectedDevice::detachLocked (std::uint8_t interfaceNumber)
    {
        const auto r = libusb_detach_kernel_driver (handle, interfaceNumber);

        // Not found means that no driver was bound, which is the state wanted here.
        if (r < 0 && r != LIBUSB_ERROR_NOT_FOUND)
        {
            DriverLog::write ("cannot take interface " + std::to_string (interfaceNumber) + " of " + location
                              + " from the kernel's driver: " + libusb_error_name (r));
            return statusOfLibUsbResult (r);
        }

        return TSTATUS_SUCCESS;
    }

    // Detaches the kernel's driver where one is bound, then claims the control interface. Repeated
    // calls succeed without effect, as does a call after a request has already claimed the
    // interface.
    TUsbAudioStatus ConnectedDevice::takeAudioControl()
    {
        const std::lock_guard<std::mutex> l (lock);

        if (taken || claimed)
            return TSTATUS_SUCCESS;

        if (libusb_kernel_driver_active (handle, audioControl) == 1)
        {
            if (const auto status = detachLocked (audioControl); status != TSTATUS_SUCCESS)
                return status;

            // Set before the claim, so that the roll-back after a failed claim knows there is a
            // driver to reattach.
            taken = true;

            // The card ended with its control interface; its streaming interfaces are let go too, so that the
            // probe at the give-back finds them free. Only the control interface is claimed.
            for (const auto number : parsed.streamingInterfaces)
                if (libusb_kernel_driver_active (handle, number) == 1 && detachLocked (number) == TSTATUS_SUCCESS)
                    takenStreaming.push_back (number);
        }

        if (const auto status = claimLocked(); status != TSTATUS_SUCCESS)
        {
            // Undoes the detaching, so a failed take does not leave the device without its kernel
            // driver.
            returnLocked();
            return status;
        }

        if (taken)
            DriverLog::write ("took the audio interfaces of " + location + " from the kernel's driver");

        return TSTATUS_SUCCESS;
    }

    // An interface that was claimed without being taken stays claimed. Attach errors reach the
    // log, not the status.
    TUsbAudioStatus ConnectedDevice::returnAudioControl()
    {
        const std::lock_guard<std::mutex> l (lock);

        if (taken)
            returnLocked();

        return TSTATUS_SUCCESS;
    }

    // Shared by the destructor, the explicit return and the roll-back in takeAudioControl, so it
    // copes with a state where just some of the steps were done.
    void ConnectedDevice::returnLocked()
    {
        if (handle == nullptr)
            return;

        // The claim must go first, because the kernel's driver cannot bind to an interface still
        // claimed through usbfs.
        if (claimed)
            libusb_release_interface (handle, audioControl);

        claimed = false;

        if (! taken)
            return;

        taken = false;

        // The streaming interfaces first (the kernel's driver binds nothing there by itself), the control
        // interface last: its probe makes one card of every audio interface that is free.
        auto interfaces = takenStreaming;
        // With streaming interfaces 1 and 2 and control interface 0, the order is 1, 2, 0.
        interfaces.push_back (audioControl);
        takenStreaming.clear();
        int result = 0;

        for (const auto number : interfaces)
        {
            const auto r = libusb_attach_kernel_driver (handle, number);

            // Gone, or no driver wants it: nothing to give back to.
            if (r < 0 && r != LIBUSB_ERROR_NO_DEVICE && r != LIBUSB_ERROR_NOT_FOUND)
                DriverLog::write ("cannot give interface " + std::to_string (number) + " of " + location
                                  + " back to the kernel's driver: " + libusb_error_name (r));

            // Overwritten on each pass, so it ends as the result for the control interface, which
            // alone decides whether the success message is logged.
            result = r;
        }

        if (result == 0)
            DriverLog::write ("gave the audio interfaces of " + location + " back to the kernel's driver");
    }
}
