#pragma once

#include "shared/model/values/ValueModelService.h"

#include <juce_data_structures/juce_data_structures.h>

namespace streamdeck
{
    /** Sets the param's "value" (no undo) to the value as the param's value model (its "key") constrains
        it: values reach the device only in a form its model allows. Writes nothing and returns false
        without a model, or for a value the model cannot constrain to a finite number.
    */
    bool writeParameterValue (juce::ValueTree param, const juce::var& value, const shared::ValueModelService* service,
                              juce::ValueTree::Listener* listenerToExclude = nullptr);

    /** The model of the param's "key", or none. */
    shared::ValueModelPtr getParameterModel (const juce::ValueTree& param, const shared::ValueModelService* service);

    /** The child of an Outputs tree whose "index" is the output index; invalid when missing. */
    juce::ValueTree findOutput (const juce::ValueTree& outputs, int outputIndex);

    /** The "param" named `name` in the tree's subtree: depth first in child order, a match ends the
        search below it, the last match wins.
    */
    juce::ValueTree findParameterBelow (const juce::ValueTree& tree, const juce::String& name);

    /** The groups an output belongs to: its "groupIndex", one number or an array of them. */
    juce::Array<int> getOutputGroups (const juce::ValueTree& output);
}
