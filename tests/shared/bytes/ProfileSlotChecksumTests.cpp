/*
 * Holds the profile slot checksum to a table of fixed answers, from no data at all to a run of
 * every byte value.
 */
#include "shared/bytes/ProfileSlotChecksum.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST (ProfileSlotChecksum, GivesTheDevicesKnownAnswers)
{
    std::vector<uint8_t> counting (256);
    // 256 elements counted up from 0 end at 255, so each byte value comes once and the uint8_t
    // counter does not wrap within the data.
    std::iota (counting.begin(), counting.end(), uint8_t (0));

    struct Case { const char* what; std::vector<uint8_t> data; uint32_t checksum; };
    // Zero bytes count too: no data gives 0, four zero bytes do not.
    const Case cases[] = {
        { "nothing",           {},                              0x00000000u },
        { "\"abc\"",           { 'a', 'b', 'c' },               0x9C23B812u },
        { "four zero bytes",   { 0, 0, 0, 0 },                  0x2144DF1Cu },
        { "four 0xff bytes",   { 0xff, 0xff, 0xff, 0xff },      0xDEBB20E3u },
        { "the top bit alone", { 0x80 },                        0x5202EF8Du },
        { "\"123456789\"",     { '1', '2', '3', '4', '5', '6', '7', '8', '9' }, 0xD2E6EE99u },   // the common CRC-32: 0xCBF43926
        { "bytes 0 to 255",    counting,                        0x5A8F7177u },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tavra::profileSlotChecksum (c.data.data(), c.data.size()), c.checksum) << c.what;
}
