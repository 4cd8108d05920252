#pragma once

#include "shared/model/values/ValueModel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>

namespace shared
{
    /** Builds one kind of value model from the children of a "vm" description tree. Factories are
        stateless; valType and vmId are set by createValueModel, not by the factory.
    */
    class IValueModelFactory
    {
    public:
        virtual ~IValueModelFactory() = default;
        virtual ValueModelPtr create (const juce::ValueTree& vm) const = 0;

        /** The "type" text of the descriptions this factory builds ("range", "lookup"). */
        virtual juce::String getType() const = 0;
    };

    /** Factories by type text; several services may share one registry. */
    using ValueModelFactoryRegistry = std::map<juce::String, std::shared_ptr<IValueModelFactory>>;
}
