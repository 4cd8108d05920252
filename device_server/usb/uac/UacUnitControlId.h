#pragma once

#include <cstdint>

namespace UacLib
{
    /** A change notification: which control of which entity the device reports as changed. */
    struct UacUnitControlId
    {
        uint8_t unitId = 0;
        uint16_t channel = 0;
        uint8_t controlSelector = 0;

        bool operator== (const UacUnitControlId&) const = default;
    };
}
