/*
 * Declares the factory that builds range models and the type text it is registered under.
 */
#pragma once

#include "shared/model/values/IValueModelFactory.h"

namespace shared
{
    /** Builds RangeValueModel from "range" descriptions. */
    class RangeValueModelFactory : public IValueModelFactory
    {
    public:
        /* Doubles as the registry key, so it must equal the "type" text in descriptions. */
        static constexpr const char* typeName = "range";

        ValueModelPtr create (const juce::ValueTree& vm) const override;
        juce::String getType() const override { return typeName; }
    };
}
