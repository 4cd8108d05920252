#pragma once

#include <cstdint>
#include <vector>

namespace UacLib
{
    /** One Audio Class control request, built for one call and freed after it.

        GET requests carry as many zero bytes as are to be read and receive the reply in place;
        SET requests carry the bytes to write. `transferred` is set by the device when the
        transfer succeeds and stays 0 otherwise.
    */
    struct UacRequest
    {
        static constexpr uint8_t requestTypeGet = 0xA1; // class request, interface recipient, device to host
        static constexpr uint8_t requestTypeSet = 0x21; // class request, interface recipient, host to device
        static constexpr uint8_t requestCur = 1;
        static constexpr uint8_t requestRange = 2;
        static constexpr uint8_t requestMem = 3;

        uint8_t bmRequestType = requestTypeGet;
        uint8_t bRequest = requestCur;
        uint16_t wValue = 0;  // CUR: selector << 8 | channel; MEM: the memory offset
        uint16_t wIndex = 0;  // entity id << 8; the interface number (low byte) is 0
        std::vector<uint8_t> data;
        uint32_t transferred = 0;

        bool isGet() const noexcept             { return (bmRequestType & 0x80) != 0; }
        uint8_t getEntityId() const noexcept    { return (uint8_t) (wIndex >> 8); }
        uint8_t getValueHigh() const noexcept   { return (uint8_t) (wValue >> 8); }
        uint8_t getValueLow() const noexcept    { return (uint8_t) (wValue & 0xff); }
    };
}
