/*
 * Puts a user's edit through the parameter's model before it may reach the tree, so what is stored
 * is the constrained value and not the one passed in.
 */
#include "control_app/widgets/ConstrainedWrite.h"

#include "shared/model/tree/TreeIds.h"

std::optional<juce::var> constrainEdit (const shared::ValueModelPtr& model, const juce::var& value)
{
    if (model == nullptr)
        return std::nullopt;

    auto constrained = model->constrain (value);

    if (constrained.isVoid() || shared::ValueModel::isNonFiniteNumber (constrained))
        return std::nullopt;

    return constrained;
}

bool writeConstrained (juce::ValueTree& parameter, const shared::ValueModelPtr& model, const juce::var& value,
                       juce::UndoManager* undoManager)
{
    const auto constrained = parameter.isValid() ? constrainEdit (model, value) : std::nullopt;

    if (! constrained)
        return false;

    // Setting a value equal to the stored one notifies no listener, yet still counts as written.
    parameter.setProperty (shared::treeIds::value, *constrained, undoManager);
    return true;
}
