#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace shared
{
    /** A meter group as the device tree describes it: a "MtrGrp" node under the device's "Meters"
        with "name", "count" and "key" (the group's index in the meter data) and one "Mtr" {"name"}
        child per meter.
    */
    struct MeterGroupInfo
    {
        juce::String name;
        juce::int32 count = 0;
        juce::int32 key = -1;   // -1 when the group has no "key"
        std::vector<juce::String> meterNames;
    };

    MeterGroupInfo readMeterGroup (const juce::ValueTree& meterGroup);
}
