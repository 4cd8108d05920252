#include "device_server/models/common/RangeValueModelDescription.h"

#include "shared/model/values/ValueTypeNames.h"

RangeValueModelDescription RangeValueModelDescription::wholeNumbers (int minimum, int maximum, int defaultNumber)
{
    return { .valType = shared::valueTypeNames::intType, .min = double (minimum), .max = double (maximum), .defaultValue = double (defaultNumber),
             .interval = 1, .displayUnit = juce::String(), .numberType = NumberType::whole };
}

RangeValueModelDescription RangeValueModelDescription::text (int minLength, int maxLength, const juce::String& defaultString,
                                                                 std::optional<juce::String> validCharacters)
{
    return { .valType = shared::valueTypeNames::stringType, .min = double (minLength), .max = double (maxLength), .displayUnit = juce::String(),
             .numberType = NumberType::whole, .defaultText = defaultString, .validChars = std::move (validCharacters) };
}

juce::ValueTree RangeValueModelDescription::toTree() const
{
    const auto number = [this] (double value) { return numberType == NumberType::whole ? juce::var (int (value)) : juce::var (value); };

    juce::ValueTree key ("key");
    key.setProperty ("min", number (min), nullptr);
    key.setProperty ("max", number (max), nullptr);
    key.setProperty ("defaultValue", defaultText ? juce::var (*defaultText) : number (defaultValue), nullptr);

    if (interval)
        key.setProperty ("interval", number (*interval), nullptr);

    if (skew)
        key.setProperty ("skew", number (*skew), nullptr);

    if (validChars)
        key.setProperty ("validChars", *validChars, nullptr);

    if (displayUnit)
        key.setProperty ("displayUnit", *displayUnit, nullptr);

    juce::ValueTree vm ("vm");
    vm.setProperty ("type", "range", nullptr);
    vm.setProperty ("valType", valType, nullptr);
    vm.appendChild (key, nullptr);
    return vm;
}
