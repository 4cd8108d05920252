/*
 * Stands in for a USB audio device in tests, without hardware. Tests fill a table of control
 * values and a queue of change records, hand the handle to the code under test, and read back the
 * requests it sent. Sets write into the same table that gets read from, so a control holds what
 * was last written to it. The handle and the entities from parse() refer to this object, which has
 * to outlive them.
 */
#pragma once

#include "device_server/usb/uac/UsbAudioDevice.h"
#include "device_server/usb/uac/UsbDeviceHandle.h"
#include "device_server/usb/uac/UsbDeviceImplBase.h"
#include "device_server/usb/uac/UacStatus.h"
#include "tests/support/LogCapture.h"

#include <deque>
#include <map>
#include <tuple>
#include <vector>

namespace tavra::test
{
    /** A device object that answers Audio Class requests from a table of control values, records
        every request it receives, and can be closed or made to fail. Its change queue is a list
        of 4-byte records answered on one (entity, selector).
    */
    class FakeUsbAudioDevice : public UacLib::UsbDeviceImplBase
    {
    public:
        using Key = std::tuple<uint8_t, uint8_t, uint8_t, uint8_t>; // bRequest, entity, wValue high, wValue low

        // With no bytes the device reports zero configurations and getConfigurationDescriptor
        // returns null.
        explicit FakeUsbAudioDevice (std::vector<uint8_t> configurationBytes = {})
            : configuration (std::move (configurationBytes)) {}

        UacLib::UsbDeviceHandle* getHandle() { return &handle; }

        /** The parsed entities of the configuration given at construction, bound to this device. */
        std::unique_ptr<UacLib::UsbAudioDevice> parse()
        {
            return std::make_unique<UacLib::UsbAudioDevice> (&handle);
        }

        // cs is the high byte of wValue and cn the low one: setCur (10, 1, 2, v) answers a CUR get
        // on entity 10 with wValue 0x0102.
        void setCur (uint8_t entity, uint8_t cs, uint8_t cn, std::vector<uint8_t> value)
        {
            values[{ 1, entity, cs, cn }] = std::move (value);
        }

        // Splits the address over the two wValue bytes, so 0x0123 is stored under 0x01 and 0x23,
        // the key a get with request 3 looks up.
        void setMem (uint8_t entity, uint16_t address, std::vector<uint8_t> value)
        {
            values[{ 3, entity, uint8_t (address >> 8), uint8_t (address) }] = std::move (value);
        }

        void setChangeQueue (uint8_t entity, uint8_t selector) { queueEntity = entity; queueSelector = selector; }
        void queueChange (uint8_t unit, uint16_t channel, uint8_t selector)
        {
            // The channel goes low byte first: queueChange (58, 1, 7) is sent as the bytes 7, 1,
            // 0, 58.
            queue.push_back ({ selector, uint8_t (channel), uint8_t (channel >> 8), unit });
        }

        // Holds a copy of each request as it arrived, taken before the reply is filled in, so a
        // recorded get does not show the data it was answered with.
        std::vector<UacLib::UacRequest> requests;
        bool closed = false;
        bool unavailable = false;
        UacLib::UacStatus failWith = UacLib::statusOk;   // the status the next requests get, statusOk for none

        //==============================================================================
        uint32_t getVendorId() const override                   { return 0x0A1B; }
        uint32_t getProductId() const override                  { return 0x000E; }
        juce::String getUid() const override                    { return "fake"; }
        uint32_t getReleaseNumber() const override              { return 0x0114; }
        juce::String getVersionString() const override          { return "1.1.4"; }
        juce::String getProductName() const override            { return "TAVRA"; }
        juce::String getPropertyText() const override           { return {}; }
        int queryInteger() const override                       { return 0; }
        int getNumConfigurationDescriptors() const override     { return configuration.empty() ? 0 : 1; }

        std::unique_ptr<UacLib::UsbConfigurationDescriptor> getConfigurationDescriptor (int index) const override
        {
            if (index != 0 || configuration.empty())
                return {};

            return std::make_unique<UacLib::UsbConfigurationDescriptor> (configuration.data(), configuration.size(),
                                                                         const_cast<UacLib::UsbDeviceHandle*> (&handle));
        }

        std::unique_ptr<UacLib::UsbDescriptor> queryDescriptor() const override { return {}; }

        juce::String getStringDescriptor (uint16_t, uint8_t index) override
        {
            auto found = strings.find (index);
            return found != strings.end() ? found->second : juce::String();
        }

        UacLib::UacStatus open() override  { closed = false; return UacLib::statusOk; }
        UacLib::UacStatus close() override { closed = true; return UacLib::statusOk; }

        UacLib::UacStatus sendControlRequest (UacLib::UacRequest& request) override
        {
            // Recorded ahead of the closed and failure checks, so tests can also count the
            // attempts that were refused.
            requests.push_back (request);

            if (closed)
                return UacLib::statusDeviceClosed;

            if (failWith != UacLib::statusOk)
                return failWith;

            if (! request.isGet())
            {
                values[{ request.bRequest, request.getEntityId(), request.getValueHigh(), request.getValueLow() }] = request.data;
                request.transferred = (uint32_t) request.data.size();
                return UacLib::statusOk;
            }

            std::vector<uint8_t> reply;

            // Looked at before the table, so a value set for the queue's own entity and selector
            // is not returned. The low byte of wValue is not compared.
            if (request.bRequest == 1 && request.getEntityId() == queueEntity && request.getValueHigh() == queueSelector)
            {
                // The answer when no change is waiting: 0xff stands where a record has its
                // selector.
                reply = { 0xff, 0, 0, 0 };

                if (! queue.empty())
                {
                    reply = queue.front();
                    queue.pop_front();
                }
            }
            else
            {
                // A get for a value that was neither preset nor written fails instead of returning
                // zeros.
                auto found = values.find ({ request.bRequest, request.getEntityId(), request.getValueHigh(), request.getValueLow() });

                if (found == values.end())
                    return UacLib::statusFailed;

                reply = found->second;
            }

            // Copies no more than the caller made room for: a 4-byte reply to a 2-byte request
            // gives transferred = 2, and to an 8-byte request 4, with the last four bytes left as
            // they were.
            const auto count = std::min (reply.size(), request.data.size());
            std::copy (reply.begin(), reply.begin() + (std::ptrdiff_t) count, request.data.begin());
            request.transferred = (uint32_t) count;
            return UacLib::statusOk;
        }

        bool isUnavailable() const override         { return unavailable; }
        uint32_t getDeviceIndex() const override    { return 0; }
        uint32_t getDriverHandle() const override   { return 1; }

        std::map<int, juce::String> strings;

    private:
        std::vector<uint8_t> configuration;
        UacLib::UsbDeviceHandle handle { *this };
        std::map<Key, std::vector<uint8_t>> values;
        std::deque<std::vector<uint8_t>> queue;
        uint8_t queueEntity = 0, queueSelector = 0;
    };
}
