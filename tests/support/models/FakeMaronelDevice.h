/*
 * Answers a device's vendor requests from memory, so code written against the MaronelDevice
 * interface can run without hardware. The five request methods share one path: check() counts the
 * request and throws if failing is set, then the method works on the parameter map, the change
 * queue or the meter table. Writes land in the same map that reads answer from, so a value set
 * through the interface is read back later. Tests prepare that state and the fault switches
 * directly, then inspect the counters and logs. Identity and open/close calls bypass check(), so
 * they neither count as requests nor fail.
 */
#pragma once

#include "device_server/usb/vendor/DeviceException.h"
#include "device_server/usb/vendor/MaronelDevice.h"
#include "tests/support/models/TavraMiniParameterMap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tavra::test
{
    /** A TAVRA Mini without USB: its parameter map, its change-record queue and its meters, answering the
        vendor requests as the device does. Unknown addresses and requests made to fail throw as the device
        layer does. */
    class FakeMaronelDevice : public MaronelDevices::MaronelDevice
    {
    public:
        using Address = std::array<std::uint8_t, 3>; // type, instance, parameter id

        FakeMaronelDevice() : parameters (makeTavraMiniParameterValues()) {}

        void setText (Address a, const std::string& text)
        {
            // The field keeps its current size: longer text is cut, shorter text is followed by
            // zeros, and text that fills it has no terminator. An address not yet in the map gains
            // an empty entry here, so later reads of it return 0 bytes instead of throwing.
            auto& bytes = parameters[a];
            std::fill (bytes.begin(), bytes.end(), 0);
            std::copy_n (text.begin(), std::min (text.size(), bytes.size()), bytes.begin());
        }

        /** Queues a change record of (type, parameter id, instance). */
        void queueChange (std::uint8_t type, std::uint8_t parameterId, std::uint8_t instance)
        {
            // The byte order differs from the argument order: queueChange (2, 5, 1) appends 05 01
            // 00 02.
            changeQueue.insert (changeQueue.end(), { parameterId, instance, 0, type });
        }

        /** The record that ends the queue. */
        void queueEnd() { changeQueue.insert (changeQueue.end(), { 0xFF, 0, 0, 0 }); }

        std::vector<std::uint8_t> parameter (Address a) const
        {
            // Looks up with find, since operator[] would add the address and make later requests
            // for it succeed.
            const auto it = parameters.find (a);
            return it == parameters.end() ? std::vector<std::uint8_t>() : it->second;
        }

        std::string productName = "Maronel TAVRA Mini";

        // Faults to show.
        bool failing = false;               // every request throws
        bool failingParameterReads = false; // parameter reads throw, the rest works
        int shortReplies = -1;    // when >= 0, parameter reads answer with at most this many bytes

        // What the device was asked.
        int requests = 0;
        // Counts reads of an empty queue too, but not those that failed in check().
        int changeReads = 0;
        // The lengths asked for, not those returned; a read of an unknown address is logged before
        // it throws.
        std::vector<int> readLengths;
        std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> commands;

        struct Write
        {
            Address address;
            std::vector<std::uint8_t> bytes;
            bool operator== (const Write&) const = default;
        };

        // Holds successful writes only, in order; a write that throws leaves no entry.
        std::vector<Write> writes;

        std::map<Address, std::vector<std::uint8_t>> parameters;
        std::vector<std::uint8_t> changeQueue;
        std::map<std::uint16_t, std::vector<std::uint16_t>> meters { { 0, { 100, 200 } }, { 1, { 1, 2, 3 } } };

        //==============================================================================
        std::pair<std::uint16_t, std::uint16_t> getIds() const override { return { 0x0A1B, 0x0013 }; }
        std::string getProductName() const override { return productName; }
        std::string getSerialNumber() const override { return std::string (tavraMiniSerialNumber); }
        std::uint16_t getReleaseNumber() const override { return 0x0100; }
        bool isOpen() const override { return true; }
        int open() override { return 0; }
        void close() override {}

        int sendCommandMessage (std::uint16_t command, const std::uint8_t* data, int length) override
        {
            check ("failed to send set control request errCode: LIBUSB_ERROR_TIMEOUT");
            commands.emplace_back (command, std::vector<std::uint8_t> (data, data + length));
            return length;
        }

        int setParameterValue (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                               const std::uint8_t* data, int length) override
        {
            check ("failed to send set control request errCode: LIBUSB_ERROR_TIMEOUT");
            const auto it = parameters.find ({ type, instance, parameterId });

            if (it == parameters.end())
                throw MaronelDevices::DeviceException ("failed to send set control request errCode: LIBUSB_ERROR_PIPE");

            // Replaces the size as well as the content: after a 2-byte write to a 16-byte
            // parameter, reads return at most 2 bytes.
            it->second.assign (data, data + length);
            writes.push_back ({ { type, instance, parameterId }, it->second });
            return length;
        }

        int getParameterValue (std::uint8_t type, std::uint8_t instance, std::uint8_t parameterId,
                               std::uint8_t* buffer, int length) override
        {
            const auto failure = "getParameterValue() type=" + std::to_string (type) + " instance=" + std::to_string (instance)
                               + " parameterId=" + std::to_string (parameterId) + " failed: ";
            check (failure + "LIBUSB_ERROR_TIMEOUT");

            if (failingParameterReads)
                throw MaronelDevices::DeviceException (failure + "LIBUSB_ERROR_TIMEOUT");

            readLengths.push_back (length);
            const auto it = parameters.find ({ type, instance, parameterId });

            if (it == parameters.end())
                throw MaronelDevices::DeviceException (failure + "LIBUSB_ERROR_PIPE");

            // The smallest of three limits wins: a 16-byte parameter read with length 64 and
            // shortReplies 4 yields 4 bytes.
            auto n = std::min<int> (length, static_cast<int> (it->second.size()));

            if (shortReplies >= 0)
                n = std::min (n, shortReplies);

            std::memcpy (buffer, it->second.data(), static_cast<size_t> (n));
            return n;
        }

        int getControl (std::uint8_t* buffer, int length) override
        {
            check ("failed to send get control request errCode: LIBUSB_ERROR_TIMEOUT");
            ++changeReads;
            // Reads take bytes, not whole records: with two 4-byte records queued, a length of 6
            // leaves 2 bytes for the next read. An empty queue gives 0.
            const auto n = std::min<size_t> (static_cast<size_t> (length), changeQueue.size());
            std::copy_n (changeQueue.begin(), n, buffer);
            changeQueue.erase (changeQueue.begin(), changeQueue.begin() + static_cast<long> (n));
            return static_cast<int> (n);
        }

        int getMeterLevels (std::uint16_t meterId, std::vector<std::uint16_t>& levels) override
        {
            check ("getMeterLevels() id=" + std::to_string (meterId) + " failed: LIBUSB_ERROR_TIMEOUT");
            // The incoming size of levels is the number wanted. With meter 1 holding three values,
            // a vector of 2 becomes { 1, 2 }, and one of 5 shrinks to 3. An unknown id yields an
            // empty result, not an exception.
            const auto& source = meters[meterId];
            levels.assign (source.begin(), source.begin() + static_cast<long> (std::min (source.size(), levels.size())));
            return static_cast<int> (levels.size());
        }

    private:
        void check (const std::string& failure)
        {
            // Counted before the throw, so failed requests are included.
            ++requests;

            if (failing)
                throw MaronelDevices::DeviceException (failure);
        }
    };
}
