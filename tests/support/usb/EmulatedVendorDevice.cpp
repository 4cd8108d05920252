/*
 * Serves a vendor-request USB device from in-memory tables, so that a test can script its replies
 * and then read back what a host sent. Tests fill parameters, change records and meter levels,
 * while the emulation's worker thread calls answer(), which decodes each control transfer and
 * reads, writes or drains those tables. A single mutex guards the tables and the records, because
 * both threads touch them. Refused requests come back as -EPIPE, the errno usbfs gives for a
 * stalled endpoint.
 */
#include "tests/support/usb/EmulatedVendorDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tavra::test
{
    namespace
    {
        // The device descriptor, then the configuration. The vendor interface is interface 1, behind an
        // audio-control interface, as on the device.
        constexpr const char* vendorDeviceDescriptors =
            "1201000200000040%02X%02X%02X%02X140101020301"
            "0902290002010080FA"
            "090400000001010000"
            "0904010002FFFF0000"
            "0705810200020007050202000200";
    }

    // The length byte covers its own two header bytes plus two per character, so "Mini" gives 10,
    // 3, then 'M', 0 and so on. One byte holds that length for up to 126 characters.
    void appendStringDescriptor (std::vector<std::uint8_t>& out, const std::string& text)
    {
        out.push_back (static_cast<std::uint8_t> (2 + 2 * text.size()));
        out.push_back (3);

        for (auto c : text)
        {
            out.push_back (static_cast<std::uint8_t> (c));
            out.push_back (0);
        }
    }

    EmulatedVendorDevice::EmulatedVendorDevice (std::uint16_t vendor, std::uint16_t product)
        : vendorId (vendor), productId (product)
    {
    }

    std::string EmulatedVendorDevice::getDescriptors() const
    {
        // Both ids go in low byte first, as USB stores 16-bit fields: a vendor id of 0x1234 is
        // printed as 3412.
        char descriptors[256];
        std::snprintf (descriptors, sizeof (descriptors), vendorDeviceDescriptors,
                       vendorId & 0xFF, vendorId >> 8, productId & 0xFF, productId >> 8);
        return descriptors;
    }

    void EmulatedVendorDevice::setParameter (Address address, std::vector<std::uint8_t> bytes)
    {
        const std::lock_guard<std::mutex> l (lock);
        parameters[address] = std::move (bytes);
    }

    std::vector<std::uint8_t> EmulatedVendorDevice::getParameter (Address address) const
    {
        const std::lock_guard<std::mutex> l (lock);
        // Looks up with find() so that asking for an unknown address yields an empty vector
        // without adding an entry.
        const auto it = parameters.find (address);
        return it == parameters.end() ? std::vector<std::uint8_t>() : it->second;
    }

    void EmulatedVendorDevice::queueChangeRecords (const std::vector<std::uint8_t>& bytes)
    {
        const std::lock_guard<std::mutex> l (lock);
        // New bytes go behind any the host has not fetched yet, so records are read in the order
        // they were queued.
        changeQueue.insert (changeQueue.end(), bytes.begin(), bytes.end());
    }

    void EmulatedVendorDevice::setMeterLevels (std::uint16_t meterId, std::vector<std::uint16_t> levels)
    {
        const std::lock_guard<std::mutex> l (lock);
        meters[meterId] = std::move (levels);
    }

    void EmulatedVendorDevice::stallRequest (std::uint8_t vendorRequest)
    {
        const std::lock_guard<std::mutex> l (lock);
        stalled.insert (vendorRequest);
    }

    void EmulatedVendorDevice::answerRequest (std::uint8_t vendorRequest)
    {
        const std::lock_guard<std::mutex> l (lock);
        stalled.erase (vendorRequest);
    }

    std::vector<ControlTransfer> EmulatedVendorDevice::vendorTransfers() const
    {
        // Returns a copy made under the lock, so the caller can inspect it while the worker thread
        // records more.
        const std::lock_guard<std::mutex> l (lock);
        return transfers;
    }

    std::vector<unsigned int> EmulatedVendorDevice::claimedInterfaces() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return claims;
    }

    std::vector<unsigned int> EmulatedVendorDevice::configurationsSet() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return configurations;
    }

    void EmulatedVendorDevice::noteClaim (unsigned int interfaceNumber)
    {
        const std::lock_guard<std::mutex> l (lock);
        claims.push_back (interfaceNumber);
    }

    void EmulatedVendorDevice::noteConfiguration (unsigned int value)
    {
        const std::lock_guard<std::mutex> l (lock);
        configurations.push_back (value);
    }

    int EmulatedVendorDevice::answer (const ControlTransfer& setup, std::uint8_t* reply)
    {
        const std::lock_guard<std::mutex> l (lock);
        std::vector<std::uint8_t> out;

        // Bits 5 and 6 of the request type select the kind of request and bit 7 the direction:
        // 0x40 is a vendor write, 0xC0 a vendor read.
        const auto isVendor = (setup.requestType & 0x60) == 0x40;
        const auto isIn = (setup.requestType & 0x80) != 0;

        if (! isVendor)
        {
            // Only GET_DESCRIPTOR for strings is served here; a value of 0x0302 asks for string 2.
            if (setup.requestType != 0x80 || setup.request != 6 || (setup.value >> 8) != 3)
                return -EPIPE;

            const auto index = setup.value & 0xFF;

            // String 0 is the list of languages, here the single id 0x0409 (US English).
            if (index == 0)
                out = { 4, 3, 0x09, 0x04 };
            else if (index == 2)
                appendStringDescriptor (out, productName);
            else if (index == 3)
                appendStringDescriptor (out, serialNumber);
            else
                return -EPIPE;
        }
        else
        {
            // Recorded before the stall check, so tests also see the requests that were refused.
            transfers.push_back (setup);

            if (stalled.count (setup.request) != 0)
                return -EPIPE;

            // With index 0x0200 and value 0x0501 the address is { 2, 1, 5 }.
            const Address address { static_cast<std::uint8_t> (setup.index >> 8),
                                    static_cast<std::uint8_t> (setup.value & 0xFF),
                                    static_cast<std::uint8_t> (setup.value >> 8) };

            if (setup.request == 1 && ! isIn)
                parameters[address] = setup.data;
            else if (setup.request == 1)
                out = parameters[address];
            else if (setup.request == 3)
            {
                // A read consumes what it returns: with 10 bytes queued and a length of 8,
                // successive reads give 8, 2 and then 0 bytes.
                const auto n = std::min<size_t> (setup.length, changeQueue.size());
                out.assign (changeQueue.begin(), changeQueue.begin() + static_cast<long> (n));
                changeQueue.erase (changeQueue.begin(), changeQueue.begin() + static_cast<long> (n));
            }
            else if (setup.request == 4)
            {
                // Levels go out low byte first, so 0x1234 becomes 34 12. A meter without levels
                // gives an empty reply.
                for (auto level : meters[setup.value])
                {
                    out.push_back (static_cast<std::uint8_t> (level & 0xFF));
                    out.push_back (static_cast<std::uint8_t> (level >> 8));
                }
            }
            else if (setup.request != 5)
                return -EPIPE;

            // An accepted write reports its whole length as transferred and leaves the reply
            // buffer untouched.
            if (! isIn)
                return setup.length;
        }

        // A reply longer than the host asked for is cut to the requested length, so the buffer
        // needs room for no more than that.
        const auto n = std::min<size_t> (out.size(), setup.length);
        if (n > 0)
            std::memcpy (reply, out.data(), n);
        return static_cast<int> (n);
    }

}
