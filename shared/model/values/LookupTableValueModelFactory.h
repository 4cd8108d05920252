/*
 * Declares the factory that goes by the type name "lookup" and builds a new table model on each
 * create call.
 */
#pragma once

#include "shared/model/values/IValueModelFactory.h"

namespace shared
{
    /** Builds LookupTableValueModel from "lookup" descriptions. */
    class LookupTableValueModelFactory : public IValueModelFactory
    {
    public:
        static constexpr const char* typeName = "lookup";

        ValueModelPtr create (const juce::ValueTree& vm) const override;
        juce::String getType() const override { return typeName; }
    };
}
