#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** The "vm" description of a range value model, as a device model registers it with its device's
    ValueModelService:

        auto gain = service.addValueModel (RangeValueModelSpecification { .valType = "float", .min = 0, .max = 60,
                                                                          .interval = 1, .displayUnit = "dB" }.toTree());

    The "key" child holds "min", "max", "defaultValue", then "interval" and "skew" only when given, then
    "displayUnit" only when given (clients read the range data by position).
*/
struct RangeValueModelSpecification
{
    juce::String valType;
    double min = 0.0;
    double max = 0.0;
    double defaultValue = 0.0;
    std::optional<double> interval;
    std::optional<double> skew;
    std::optional<juce::String> displayUnit;

    /** A new "vm" tree without a parent (so the service collects it into its "VMs" tree). */
    juce::ValueTree toTree() const;
};
