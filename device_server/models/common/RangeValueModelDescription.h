#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** The "vm" description of a range value model, as a device model registers it with its device's
    ValueModelService:

        auto gain = service.addValueModel (RangeValueModelDescription { .valType = "float", .min = 0, .max = 60,
                                                                          .interval = 1, .displayUnit = "dB" }.toTree());

    The "key" child holds "min", "max", "defaultValue", then "interval", "skew" and "validChars" only
    when given, then "displayUnit" only when given (clients read the range data by position). Its
    numbers are stored as doubles or as whole numbers (numberType); a text model's "defaultValue" is
    its defaultText, and its "min" and "max" are lengths.
*/
struct RangeValueModelDescription
{
    enum class NumberType { real, whole };

    juce::String valType;
    double min = 0.0;
    double max = 0.0;
    double defaultValue = 0.0;
    std::optional<double> interval;
    std::optional<double> skew;
    std::optional<juce::String> displayUnit;
    NumberType numberType = NumberType::real;
    std::optional<juce::String> defaultText;
    std::optional<juce::String> validChars;

    /** An "int" model stored in whole numbers, in steps of 1, without a unit. */
    static RangeValueModelDescription wholeNumbers (int min, int max, int defaultValue);

    /** A text model of minLength to maxLength characters, without a unit. */
    static RangeValueModelDescription text (int minLength, int maxLength, const juce::String& defaultText,
                                              std::optional<juce::String> validChars = std::nullopt);

    /** A new "vm" tree without a parent (so the service collects it into its "VMs" tree). */
    juce::ValueTree toTree() const;
};
