#include "device_server/models/common/ProfileValueModels.h"

#include "device_server/models/common/ProfileName.h"
#include "device_server/models/common/ValueModelSpec.h"
#include "shared/model/values/ValueTypeNames.h"

namespace
{
    juce::ValueTree intRange (int min, int max, int defaultValue)
    {
        return ValueModelSpec::range (shared::getValueTypeName<int>(),
                                      { { "min", min }, { "max", max }, { "defaultValue", defaultValue }, { "interval", 1 }, { "displayUnit", "" } });
    }
}

juce::ValueTree ProfileValueModels::currentProfile() { return intRange (-1, 31, -1); }
juce::ValueTree ProfileValueModels::managerDone()    { return intRange (0, 2, 0); }
juce::ValueTree ProfileValueModels::position()       { return intRange (0, 31, 0); }

juce::ValueTree ProfileValueModels::name()
{
    return ValueModelSpec::range (shared::getValueTypeName<juce::String>(),
                                  { { "min", 1 }, { "max", (int) ProfileName::maxBytes }, { "defaultValue", "NEW PROFILE" },
                                    { "validChars", ProfileName::getValidCharacters() }, { "displayUnit", "" } });
}
