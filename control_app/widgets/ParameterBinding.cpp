/*
 * Carries a parameter's value both ways between a widget and its node. Node changes reach the
 * widget's callback through the listener; edits pass through the model and are set on the node,
 * which fires that same listener. The writingQuietly flag joins the two paths.
 */
#include "control_app/widgets/ParameterBinding.h"

#include "control_app/widgets/ConstrainedWrite.h"
#include "shared/model/tree/TreeIds.h"

void ParameterBinding::bind (const juce::ValueTree& newNode, shared::ValueModelServicePtr newService, ValueCallback onValue)
{
    clear();

    if (! newNode.isValid() || newService == nullptr)
        return;

    node = newNode;
    service = std::move (newService);
    listener = std::make_unique<shared::PropertyListener> (node, shared::treeIds::value,
                                                           [this, onValue = std::move (onValue)] (const juce::var& v)
                                                           {
                                                               // True only during a quiet write(), whose caller
                                                               // shows the returned value itself.
                                                               if (! writingQuietly)
                                                                   onValue (v);
                                                           },
                                                           true);
}

void ParameterBinding::clear()
{
    // The listener goes first, so no report can arrive while the rest is being emptied.
    listener.reset();
    node = {};
    service.reset();
}

shared::ValueModelPtr ParameterBinding::getValueModel() const
{
    if (service == nullptr || ! node.hasProperty (shared::treeIds::key))
        return {};

    return service->getValueModel ((int) node[shared::treeIds::key]);
}

std::optional<juce::var> ParameterBinding::write (const juce::var& value, Echo echo, StoreAs storeAs)
{
    const auto constrained = constrainEdit (getValueModel(), value);

    if (! constrained)
        return std::nullopt;

    // Converted after constraining, so a constrained 3.7 stored as integer becomes 3.
    const auto stored = storeAs == StoreAs::integer ? juce::var ((int) *constrained)
                      : storeAs == StoreAs::text    ? juce::var (constrained->toString())
                                                    : *constrained;

    // Tree listeners run inside setProperty, so the flag covers just this write and is restored on
    // return.
    const juce::ScopedValueSetter<bool> quiet (writingQuietly, echo == Echo::quiet);
    node.setProperty (shared::treeIds::value, stored, nullptr);
    return stored;
}
