#pragma once

#include "shared/bytes/LittleEndian.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace usbaudiosim
{
    using Bytes = std::vector<uint8_t>;

    /** Parses hex digits in pairs; whitespace, ':' and ',' between pairs are ignored ("09 02 2200"). */
    inline Bytes parseHexBytes (const std::string& text)
    {
        Bytes bytes;
        int high = -1;

        for (const char c : text)
        {
            int digit = -1;

            if (c >= '0' && c <= '9')       digit = c - '0';
            else if (c >= 'a' && c <= 'f')  digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')  digit = c - 'A' + 10;
            else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':' || c == ',')
            {
                if (high >= 0)
                    throw std::invalid_argument ("odd number of hex digits in \"" + text + "\"");
                continue;
            }
            else
                throw std::invalid_argument ("not a hex byte string: \"" + text + "\"");

            if (high < 0)
            {
                high = digit;
            }
            else
            {
                bytes.push_back ((uint8_t) (high * 16 + digit));
                high = -1;
            }
        }

        if (high >= 0)
            throw std::invalid_argument ("odd number of hex digits in \"" + text + "\"");

        return bytes;
    }

    /** Lower-case hex pairs without separators; "-" for no bytes, so the text is never empty. */
    inline std::string formatHexBytes (const uint8_t* data, size_t size)
    {
        if (size == 0)
            return "-";

        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        text.reserve (size * 2);

        for (size_t i = 0; i < size; ++i)
        {
            text += digits[data[i] >> 4];
            text += digits[data[i] & 15];
        }

        return text;
    }

    inline std::string formatHexBytes (const Bytes& bytes)
    {
        return formatHexBytes (bytes.data(), bytes.size());
    }

    /** "0x" and four upper-case hex digits (more when the value needs them), as ids are shown. */
    inline std::string formatHexWord (uint32_t value)
    {
        char text[16];
        std::snprintf (text, sizeof (text), "0x%04X", value);
        return text;
    }

    /** The lowest `size` bytes of a value, least significant first (two's complement for negatives). */
    inline Bytes littleEndian (int64_t value, size_t size)
    {
        Bytes bytes (size);
        tavra::littleEndian::write (bytes.data(), (uint64_t) value, size);
        return bytes;
    }

    /** A little-endian value of up to 8 bytes, sign-extended when asked. */
    inline int64_t fromLittleEndian (const Bytes& bytes, bool isSigned)
    {
        return isSigned ? tavra::littleEndian::readSigned (bytes.data(), bytes.size())
                        : (int64_t) tavra::littleEndian::read (bytes.data(), bytes.size());
    }
}
