/*
 * Finds the DFU functional descriptor in a raw USB descriptor list and decodes it. The search
 * reports how many bytes it copied, and the decoder uses that count to leave fields that did not
 * arrive at zero.
 */
#include "platform/usbdfu/DfuFunctionalDescriptor.h"

#include "shared/bytes/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace
{
    void write (const Dfu::DfuLog& log, const char* line)
    {
        if (log)
            log (line);
    }
}

bool DfuFunctionalDescriptor::find (const unsigned char* list, int length, std::uint8_t (&out)[size], int& copied,
                                    const Dfu::DfuLog& log)
{
    // Two bytes must remain, as the length and the type are both read.
    for (int position = 0; list != nullptr && position + 2 <= length;)
    {
        const auto descriptorLength = list[position];

        // A zero length would never advance the position.
        if (descriptorLength == 0)
        {
            write (log, "Invalid descriptor list");
            return false;
        }

        if (list[position + 1] == descriptorType)
        {
            // An entry claiming 9 bytes with 7 left in the list yields 7.
            copied = std::min ({ size, static_cast<int> (descriptorLength), length - position });
            std::memcpy (out, list + position, static_cast<size_t> (copied));
            return true;
        }

        position += descriptorLength;
    }

    return false;
}

DfuFunctionalDescriptor DfuFunctionalDescriptor::fromBytes (const std::uint8_t (&raw)[size], int copied, bool ofDfuInterface,
                                                            const Dfu::DfuLog& log)
{
    DfuFunctionalDescriptor functional;

    if (copied >= 2)
    {
        // Clipped to what was copied, so a truncated descriptor counts as short below.
        functional.bLength = static_cast<std::uint8_t> (std::min<int> (raw[0], copied));
        functional.bDescriptorType = raw[1];
        functional.bmAttributes = copied > 2 ? raw[2] : 0;
        functional.wDetachTimeOut = copied > 4 ? tavra::littleEndian::get<std::uint16_t> (raw + 3) : 0;
        // Needs bytes 5 and 6: 7 copied bytes give a transfer size but no version.
        functional.wTransferSize = copied > 6 ? tavra::littleEndian::get<std::uint16_t> (raw + 5) : 0;
        functional.bcdDFUVersion = copied > 8 ? tavra::littleEndian::get<std::uint16_t> (raw + 7) : 0;
    }

    if (ofDfuInterface)
    {
        if (functional.bLength == 7)
        {
            write (log, "Deducing device DFU version from functional descriptor length");
            functional.bcdDFUVersion = 0x0100;
        }
        else if (functional.bLength < size)
        {
            // Lengths under 9 other than 7 end here; with the size at 0, DfuProtocol falls back on
            // the control packet size.
            write (log, "Error obtaining DFU functional descriptor");
            write (log, "Warning: Transfer size can not be detected");
            functional.bcdDFUVersion = 0x0100;
            functional.wTransferSize = 0;
        }
    }

    return functional;
}
