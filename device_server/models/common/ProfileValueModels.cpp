#include "device_server/models/common/ProfileValueModels.h"

#include "device_server/models/common/ProfileName.h"
#include "device_server/models/common/RangeValueModelDescription.h"

using Range = RangeValueModelDescription;

juce::ValueTree ProfileValueModels::currentProfile() { return Range::wholeNumbers (-1, 31, -1).toTree(); }
juce::ValueTree ProfileValueModels::managerDone()    { return Range::wholeNumbers (0, 2, 0).toTree(); }
juce::ValueTree ProfileValueModels::position()       { return Range::wholeNumbers (0, 31, 0).toTree(); }

juce::ValueTree ProfileValueModels::name()
{
    return Range::text (1, (int) ProfileName::maxBytes, "NEW PROFILE", ProfileName::getValidCharacters()).toTree();
}
