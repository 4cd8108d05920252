/*
 * Turns the children of a description tree into a LookupTableValueModel, one entry per child in
 * child order, without sorting or checking them.
 */
#include "shared/model/values/LookupTableValueModelFactory.h"
#include "shared/model/values/LookupTableValueModel.h"

#include <juce_data_structures/juce_data_structures.h>

namespace shared
{
    ValueModelPtr LookupTableValueModelFactory::create (const juce::ValueTree& vm) const
    {
        static const juce::Identifier value ("value"), name ("name"), displayUnit ("displayUnit");

        auto model = std::make_shared<LookupTableValueModel>();
        juce::Array<juce::var> values, names, units;

        for (const auto& child : vm)
        {
            // A child without a value still adds a void entry, so values keeps one element per
            // child even when names and units are shorter.
            values.add (child[value]);

            if (child.hasProperty (displayUnit))
                units.add (child[displayUnit]);

            if (child.hasProperty (name))
                names.add (child[name]);
        }

        model->values = values;
        model->names = names;
        model->displayUnits = units;
        return model;
    }
}
