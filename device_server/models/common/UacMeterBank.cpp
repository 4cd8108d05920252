/*
 * Fetches a block of device memory in one request and decodes it into cached levels, which are
 * what the caller gets back whether or not the request succeeded.
 */
#include "device_server/models/common/UacMeterBank.h"

#include "shared/bytes/LittleEndian.h"

#include <algorithm>

UacMeterBank::UacMeterBank (const UacLib::UacUnitBase* meterUnit, std::uint16_t bankAddress, int count)
    : unit (meterUnit), address (bankAddress), levels (size_t (std::max (0, count)), 0)
{
}

juce::var UacMeterBank::read()
{
    if (unit == nullptr || levels.empty())
        return toVar();

    // Two bytes per meter, read into a scratch buffer so that a failed request cannot leave the
    // levels half changed. The bytes 0x34, 0x12 decode to 0x1234, or 4660.
    std::vector<std::uint8_t> bytes (levels.size() * 2, 0);

    if (unit->getMem (address, bytes.data(), bytes.size()) == UacLib::statusOk)
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = tavra::littleEndian::get<std::uint16_t> (bytes.data() + 2 * i);

    return toVar();
}

juce::var UacMeterBank::toVar() const
{
    juce::Array<juce::var> values;

    for (auto level : levels)
        values.add (int (level));

    return values;
}
