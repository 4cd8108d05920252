/*
 * Pins how little-endian reads and writes lay out and sign their bytes, first against bytes
 * written out by hand, then by writing typed values and reading them back.
 */
#include "shared/bytes/LittleEndian.h"

#include <gtest/gtest.h>

#include <vector>

namespace le = tavra::littleEndian;

TEST (LittleEndian, ValuesAreWrittenLeastSignificantByteFirstInTwosComplement)
{
    struct Case { int64_t value; size_t size; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        { 0x1234,     2, { 0x34, 0x12 } },
        { 0x12345678, 4, { 0x78, 0x56, 0x34, 0x12 } },
        { -2,         2, { 0xfe, 0xff } },
        { 0x123456,   3, { 0x56, 0x34, 0x12 } },
        { 0x1234,     1, { 0x34 } },
        { -1,         9, { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00 } },
    };

    for (const auto& c : cases)
    {
        // The 0xaa fill shows up a byte that write leaves alone: -1 in nine bytes must end in
        // 0x00, as the value holds only 64 bits and its sign is not carried past them.
        std::vector<uint8_t> bytes (c.size, 0xaa);
        le::write (bytes.data(), (uint64_t) c.value, c.size);
        EXPECT_EQ (bytes, c.bytes) << c.value << " in " << c.size;
    }
}

TEST (LittleEndian, SignedReadsExtendTheTopBitOfTheLastByteAndUnsignedReadsDoNot)
{
    const uint8_t bytes[] = { 0x00, 0x80, 0x7f, 0xff };

    EXPECT_EQ (le::read (bytes, 2), 0x8000u);
    EXPECT_EQ (le::readSigned (bytes, 2), -32768);
    EXPECT_EQ (le::readSigned (bytes + 1, 2), 0x7f80);
    // 0x7f then 0xff is 0xff7f, or 65407 unsigned, and 65407 - 65536 = -129.
    EXPECT_EQ (le::readSigned (bytes + 2, 2), -129);
    EXPECT_EQ (le::read (bytes, 0), 0u);
    EXPECT_EQ (le::get<int16_t> (bytes), -32768);
    EXPECT_EQ (le::get<uint16_t> (bytes), 0x8000);
    EXPECT_EQ (le::get<int32_t> (bytes), (int32_t) 0xff7f8000u);
}

TEST (LittleEndian, TypedValuesSurviveTheRoundTrip)
{
    uint8_t bytes[8] {};

    for (const int32_t value : { 0, 1, -1, 0x7fffffff, (int32_t) 0x80000000u, -123456 })
    {
        le::put (bytes, value);
        EXPECT_EQ (le::get<int32_t> (bytes), value);
    }

    le::put (bytes, int16_t (-300));
    EXPECT_EQ (le::get<int16_t> (bytes), -300);
    // The same two bytes read unsigned: 65536 - 300 = 65236.
    EXPECT_EQ (le::get<uint16_t> (bytes), 65236);
}
