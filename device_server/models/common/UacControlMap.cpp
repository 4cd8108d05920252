/*
 * Reads a control's current value straight from the unit; a failed request gives an empty optional
 * and, unlike the reads of UacControl, is not logged here.
 */
#include "device_server/models/common/UacControlMap.h"

std::optional<int32_t> UacControlMap::readCur32 (const UacLib::UacUnitBase& unit, uint8_t selector, uint8_t channel)
{
    int32_t value = 0;

    if (unit.getCur32 (selector, channel, value) != UacLib::statusOk)
        return std::nullopt;

    return value;
}

std::optional<uint8_t> UacControlMap::readCur8 (const UacLib::UacUnitBase& unit, uint8_t selector, uint8_t channel)
{
    uint8_t value = 0;

    if (unit.getCur8 (selector, channel, value) != UacLib::statusOk)
        return std::nullopt;

    return value;
}
