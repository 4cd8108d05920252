#pragma once

#include "device_server/usb/uac/UacUnitBase.h"

#include <cstdint>
#include <vector>

/** One bank of level meters in an Audio Class entity's memory: `count` unsigned 16-bit levels, low byte
    first, read with one GET MEM at the bank's address. What a meter group's reader returns:

        meterServer.addMeterGroup (group, [&bank] { return bank.read(); });

    Without a unit no request is made; a failed read publishes nothing new. Either way the levels stay
    what they were (zeros at first). Message thread only.
*/
class UacMeterBank
{
public:
    UacMeterBank (const UacLib::UacUnitBase* unit, std::uint16_t address, int count);

    /** Reads the levels and returns them as an array of ints, one per meter. */
    juce::var read();

    const std::vector<std::uint16_t>& getLevels() const noexcept { return levels; }

private:
    juce::var toVar() const;

    const UacLib::UacUnitBase* unit;
    std::uint16_t address;
    std::vector<std::uint16_t> levels;
};
