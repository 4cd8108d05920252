#pragma once

#include "platform/usbdfu/DfuLog.h"

#include <cstdint>

/** The DFU functional descriptor of a DFU interface (DFU 1.1: 9 bytes; DFU 1.0 devices send 7). */
struct DfuFunctionalDescriptor
{
    enum Attributes : std::uint8_t
    {
        bitCanDnload = 1 << 0,
        bitCanUpload = 1 << 1,
        bitManifestationTolerant = 1 << 2,
        bitWillDetach = 1 << 3
    };

    static constexpr std::uint8_t descriptorType = 0x21;
    static constexpr int size = 9;

    std::uint8_t bLength = 0, bDescriptorType = 0, bmAttributes = 0;
    std::uint16_t wDetachTimeOut = 0, wTransferSize = 0, bcdDFUVersion = 0;

    /** Copies the first functional descriptor of a descriptor list: at most `size` bytes, never past the list. */
    static bool find (const unsigned char* list, int length, std::uint8_t (&out)[size], int& copied,
                      const Dfu::DfuLog& log = {});

    /** The fields of the first `copied` bytes. For a DFU interface a short descriptor is taken as DFU 1.0,
        and one shorter than DFU 1.0's as giving no transfer size. */
    static DfuFunctionalDescriptor fromBytes (const std::uint8_t (&bytes)[size], int copied, bool ofDfuInterface,
                                              const Dfu::DfuLog& log = {});
};
