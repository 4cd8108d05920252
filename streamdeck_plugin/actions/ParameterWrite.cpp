/*
 * Holds the steps by which actions reach parameters in the device tree: find the output or
 * parameter, get the value model for its key, constrain the value and only then store it. The
 * functions keep no state, and report what is missing by an invalid tree, a null model or false.
 */
#include "streamdeck_plugin/actions/ParameterWrite.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace streamdeck
{
    shared::ValueModelPtr getParameterModel (const juce::ValueTree& param, const shared::ValueModelService* service)
    {
        // Without the test for "key", a missing one would read as 0 and ask for model 0.
        if (service == nullptr || ! param.isValid() || ! param.hasProperty ("key"))
            return {};

        return service->getValueModel ((int) param["key"]);
    }

    bool writeParameterValue (juce::ValueTree param, const juce::var& value, const shared::ValueModelService* service,
                              juce::ValueTree::Listener* listenerToExclude)
    {
        const auto model = getParameterModel (param, service);

        if (model == nullptr)
            return false;

        const auto constrained = model->constrain (value);

        if (constrained.isVoid() || shared::ValueModel::isNonFiniteNumber (constrained))
            return false;

        // param is a handle to the same node as the caller's, so the write reaches the caller's
        // tree. An excluded listener is not told of this change.
        if (listenerToExclude != nullptr)
            param.setPropertyExcludingListener (listenerToExclude, "value", constrained, nullptr);
        else
            param.setProperty ("value", constrained, nullptr);

        return true;
    }

    juce::ValueTree findOutput (const juce::ValueTree& outputs, int outputIndex)
    {
        // A missing index would read as 0, so hasProperty keeps such a child from passing for
        // output 0.
        for (const auto& output : outputs)
            if (output.hasProperty ("index") && (int) output["index"] == outputIndex)
                return output;

        return {};
    }

    juce::ValueTree findParameterBelow (const juce::ValueTree& tree, const juce::String& name)
    {
        juce::ValueTree found;

        // The search starts at the children, so the tree itself is not a candidate.
        for (const auto& child : tree)
            shared::tree::findDescendantWithProperty (child, shared::treeIds::param, "name", name, found);

        return found;
    }

    juce::Array<int> getOutputGroups (const juce::ValueTree& output)
    {
        juce::Array<int> groups;
        const auto& groupIndex = output["groupIndex"];

        // A plain 5 gives one group, an array of 1 and 5 gives both, and a missing property gives
        // an empty list.
        if (const auto* array = groupIndex.getArray())
        {
            for (const auto& group : *array)
                groups.add ((int) group);
        }
        else if (! groupIndex.isVoid())
        {
            groups.add ((int) groupIndex);
        }

        return groups;
    }
}
