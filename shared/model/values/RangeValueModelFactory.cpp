/*
 * Flattens the properties of a range description into one positional array and takes the display
 * unit separately. The caller fills in the model's type text and id afterwards.
 */
#include "shared/model/values/RangeValueModelFactory.h"
#include "shared/model/values/RangeValueModel.h"

#include <juce_data_structures/juce_data_structures.h>

namespace shared
{
    ValueModelPtr RangeValueModelFactory::create (const juce::ValueTree& vm) const
    {
        static const juce::Identifier min ("min"), max ("max"), defaultValue ("defaultValue"), interval ("interval"),
                                      skew ("skew"), validChars ("validChars"), displayUnit ("displayUnit");

        auto model = std::make_shared<RangeValueModel>();
        juce::Array<juce::var> data;

        // Positional on purpose: clients read the data by position (see RangeValueModel).
        for (const auto& child : vm)
        {
            // A missing property is added as a void var, so these three take their positions even
            // when a description leaves one out.
            data.add (child[min], child[max], child[defaultValue]);

            // Presence decides here, not content: a property that exists but is void still takes a
            // position.
            for (const auto* optional : { &interval, &skew, &validChars })
                if (child.hasProperty (*optional))
                    data.add (child[*optional]);

            if (child.hasProperty (displayUnit))
                model->displayUnit = child[displayUnit];
        }

        model->rangeData = data;
        return model;
    }
}
