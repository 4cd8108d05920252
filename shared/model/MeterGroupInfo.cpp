/*
 * Copies a meter group's tree node into a plain struct, with one meter name per child in child
 * order.
 */
#include "shared/model/MeterGroupInfo.h"

namespace shared
{
    MeterGroupInfo readMeterGroup (const juce::ValueTree& meterGroup)
    {
        static const juce::Identifier nameId ("name"), countId ("count"), keyId ("key");

        MeterGroupInfo info;
        info.name = meterGroup[nameId].toString();
        info.count = (int) meterGroup[countId];
        // -1 marks a node without a key, since a missing property would otherwise read as 0.
        info.key = meterGroup.hasProperty (keyId) ? (int) meterGroup[keyId] : -1;

        for (const auto& meter : meterGroup)
            info.meterNames.push_back (meter[nameId].toString());

        return info;
    }
}
