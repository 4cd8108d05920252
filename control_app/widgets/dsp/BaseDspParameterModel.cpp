/*
 * Resolves parameter names to tree nodes and value models once, in addParameter(), and sends later
 * writes through them. The three maps use the name as key and are filled together, so a bound name
 * has an entry in each, though its value model may be null. resetToDefault() only picks a value
 * and leaves the write to setParameterValue(), so both take the same constrained path and use the
 * same undo manager.
 */
#include "control_app/widgets/dsp/BaseDspParameterModel.h"

#include "control_app/widgets/ConstrainedWrite.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace ids = shared::treeIds;

BaseDspParameterModel::BaseDspParameterModel (std::shared_ptr<juce::UndoManager> undoManagerToUse)
    : undoManager (std::move (undoManagerToUse))
{
}

BaseDspParameterModel::~BaseDspParameterModel() = default;

void BaseDspParameterModel::addParameter (const juce::String& name, const juce::ValueTree& nodeToSearch,
                                          const shared::ValueModelServicePtr& service)
{
    const auto node = shared::tree::findParameter (nodeToSearch, name, shared::tree::Match::last);

    if (! node.isValid())
        return;

    // A missing "editable" means editable.
    if (const auto* editable = node.getPropertyPointer (ids::editable); editable != nullptr && ! static_cast<bool> (*editable))
        return;

    // Without a "key" there is no model: reading it as 0 would constrain by the device's switch model.
    shared::ValueModelPtr model;

    if (service != nullptr && node.hasProperty (ids::key))
        model = service->getValueModel (static_cast<int> (node[ids::key]));

    // The callback is empty; what counts here is the entry itself, which isBound() looks up.
    listeners.try_emplace (name, std::make_unique<shared::PropertyListener> (node, ids::value, [] (const juce::var&) {}, true));
    valueModels.try_emplace (name, std::move (model));
    nodes.insert_or_assign (name, node);
}

void BaseDspParameterModel::setParameterValue (const juce::String& name, const juce::var& value)
{
    if (! isBound (name))
        return;

    const auto model = valueModels.find (name);

    // A node without a key is bound with a null model: getParameterNode() still returns it for
    // reading, but nothing is written to it.
    if (model == valueModels.end() || model->second == nullptr)
        return;

    writeConstrained (nodes.at (name), model->second, value, undoManager.get());
}

void BaseDspParameterModel::resetToDefault (const juce::String& name)
{
    // An unbound name has no model entry either, so it ends at the test below and the model is
    // there when its default is needed.
    const auto model = valueModels.find (name);

    if (model == valueModels.end() || model->second == nullptr)
        return;

    const auto node = getParameterNode (name);
    setParameterValue (name, node.hasProperty (ids::defaultValue) ? node[ids::defaultValue]
                                                                  : model->second->getDefaultValue());
}

bool BaseDspParameterModel::isCoefficientMode() const
{
    // The test is for binding, so a mode parameter that exists but is not editable also counts as
    // coefficient mode, whatever its value.
    if (! isBound (parameterNames::coefficientMode))
        return true;

    return static_cast<bool> (getParameterNode (parameterNames::coefficientMode)[ids::value]);
}

bool BaseDspParameterModel::isBound (const juce::String& name) const
{
    return listeners.count (name) > 0;
}

juce::ValueTree BaseDspParameterModel::getParameterNode (const juce::String& name) const
{
    const auto found = nodes.find (name);
    return found != nodes.end() ? found->second : juce::ValueTree();
}
