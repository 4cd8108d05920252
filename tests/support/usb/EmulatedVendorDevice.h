#pragma once

#include "tests/support/usb/EmulatedUsbDevice.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tavra::test
{
    /** A vendor-request device behind usbfs: answers the standard string requests and the vendor requests
        from tables, and records what it was asked.
    */
    class EmulatedVendorDevice : public EmulatedUsbDevice
    {
    public:
        using Address = std::array<std::uint8_t, 3>; // type, instance, parameter id

        EmulatedVendorDevice (std::uint16_t vendorId, std::uint16_t productId);

        void setParameter (Address, std::vector<std::uint8_t> bytes);
        std::vector<std::uint8_t> getParameter (Address) const;
        void queueChangeRecords (const std::vector<std::uint8_t>& bytes);
        void setMeterLevels (std::uint16_t meterId, std::vector<std::uint16_t> levels);
        void stallRequest (std::uint8_t vendorRequest); // the device answers it with a stall
        void answerRequest (std::uint8_t vendorRequest); // and answers it again

        std::vector<ControlTransfer> vendorTransfers() const;
        std::vector<unsigned int> claimedInterfaces() const;
        std::vector<unsigned int> configurationsSet() const;

        std::string getDescriptors() const override;
        int answer (const ControlTransfer& setup, std::uint8_t* reply) override;
        void noteClaim (unsigned int interfaceNumber) override;
        void noteConfiguration (unsigned int value) override;

        std::string productName = "Maronel TAVRA Mini";
        std::string serialNumber = "TM0001234";

    private:
        const std::uint16_t vendorId, productId;
        mutable std::mutex lock;
        std::map<Address, std::vector<std::uint8_t>> parameters;
        std::vector<std::uint8_t> changeQueue;
        std::map<std::uint16_t, std::vector<std::uint16_t>> meters;
        std::set<std::uint8_t> stalled;
        std::vector<ControlTransfer> transfers;
        std::vector<unsigned int> claims, configurations;
    };

    /** Appends a USB string descriptor (UTF-16LE) of 8-bit text. */
    void appendStringDescriptor (std::vector<std::uint8_t>& out, const std::string& text);
}
