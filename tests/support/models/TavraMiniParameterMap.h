#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>
#include <vector>

namespace tavra::test
{
    /** The TAVRA Mini's parameters as a fake device holds them: address, reply width, instances and the
        value a freshly plugged device reports (little-endian). */
    struct MiniParameter
    {
        std::string_view name;
        std::uint8_t type, parameterId;
        int instances;          // consecutive instances from 0
        int bytes;              // reply width
        std::int32_t initial;   // a text's initial value is given separately
        int ids = 1;            // consecutive parameter ids from parameterId
    };

    // type 0: device information, 2: output channels (0 L, 1 R, 2 SUB), 5: global controls,
    // 6: profile slots (0-31), 7: profile manager.
    inline constexpr MiniParameter tavraMiniParameters[] = {
        { "serialNumber",   0,  1, 1, 32, 0 },
        { "profileSync",    0,  4, 1, 4, 0 },
        { "Src",            2,  0, 3, 1, 0 },
        { "Mute",           2,  1, 3, 1, 0 },
        { "Trim",           2,  2, 3, 4, -512 },   // -2 dB
        { "Dly",            2,  3, 3, 2, 2563 },   // 10.01171875 ms
        { "Solo",           2,  4, 3, 1, 0 },
        { "bandRecords",    2,  5, 3, 8, 0x03E8010B, 20 },   // Bypass at 1000 Hz
        { "highPasses",     2, 25, 3, 8, 0x0064010B, 2 },    // the crossover off at 100 Hz: Bypass
        { "lowPasses",      2, 27, 3, 8, 0x0064010E, 2 },    // and Mute
        { "coefficients",   2, 29, 3, 24, 0, 24 },
        { "coefMd",         2, 53, 3, 1, 0 },
        { "byps",           2, 54, 3, 1, 0 },
        { "eqByps",         2, 55, 3, 1, 0 },
        { "DlyOn",          2, 56, 3, 1, 1 },
        { "MasterDly",      5,  0, 1, 2, 0 },
        { "MasterMute",     5,  1, 1, 1, 0 },
        { "Vol",            5,  3, 1, 4, -2560 },  // -10 dB
        { "XAtten",         5,  4, 1, 4, 0 },
        { "bypass",         5,  6, 1, 1, 0 },
        { "Dim",            5,  7, 1, 1, 0 },
        { "DimAtten",       5,  8, 1, 4, -5120 },  // -20 dB
        { "mono",           5, 10, 1, 1, 0 },
        { "plrty",          5, 11, 1, 1, 0 },
        { "filterModel",    5, 12, 1, 1, 1 },
        { "name",           6,  0, 32, 31, 0 },
        { "profileIndex",   6,  1, 32, 1, 0 },
        { "profileValid",   6,  3, 32, 1, 0 },
        { "CurProfile",     7,  0, 1, 1, 0 },
        { "ProfileTrim",    7,  2, 1, 4, 0 },
        { "unsavedChanges", 7,  3, 1, 1, 0 },
        { "profileMgrDone", 7,  4, 1, 1, 1 },
    };

    inline constexpr std::string_view tavraMiniSerialNumber = "TM0001234";

    /** What a freshly plugged TAVRA Mini holds, by (type, instance, parameter id). */
    inline std::map<std::array<std::uint8_t, 3>, std::vector<std::uint8_t>> makeTavraMiniParameterValues()
    {
        std::map<std::array<std::uint8_t, 3>, std::vector<std::uint8_t>> values;

        for (const auto& p : tavraMiniParameters)
        {
            for (int id = 0; id < p.ids; ++id)
            {
                for (int i = 0; i < p.instances; ++i)
                {
                    std::vector<std::uint8_t> bytes (static_cast<size_t> (p.bytes), 0);

                    for (size_t b = 0; b < bytes.size() && b < 4; ++b)
                        bytes[b] = static_cast<std::uint8_t> (static_cast<std::uint32_t> (p.initial) >> (8 * b));

                    values[{ p.type, static_cast<std::uint8_t> (i), static_cast<std::uint8_t> (p.parameterId + id) }] = bytes;
                }
            }
        }

        auto& serial = values[{ 0, 0, 1 }];
        std::copy (tavraMiniSerialNumber.begin(), tavraMiniSerialNumber.end(), serial.begin());
        return values;
    }
}
