#include "device_server/models/common/RangeValueModelSpecification.h"

juce::ValueTree RangeValueModelSpecification::toTree() const
{
    juce::ValueTree key ("key");
    key.setProperty ("min", min, nullptr);
    key.setProperty ("max", max, nullptr);
    key.setProperty ("defaultValue", defaultValue, nullptr);

    if (interval)
        key.setProperty ("interval", *interval, nullptr);

    if (skew)
        key.setProperty ("skew", *skew, nullptr);

    if (displayUnit)
        key.setProperty ("displayUnit", *displayUnit, nullptr);

    juce::ValueTree vm ("vm");
    vm.setProperty ("type", "range", nullptr);
    vm.setProperty ("valType", valType, nullptr);
    vm.appendChild (key, nullptr);
    return vm;
}
