/*
 * Turns a lookup table into menu items and keeps the selection and the node in step through the
 * binding. Steps in setParameter depend on their order, as the binding reports a value before the
 * box has items.
 */
#include "control_app/widgets/ParameterComboBox.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/LookupTableValueModel.h"

ParameterComboBox::ParameterComboBox()
    : juce::ComboBox (juce::String())
{
}

ParameterComboBox::ParameterComboBox (const juce::ValueTree& node, shared::ValueModelServicePtr service)
    : ParameterComboBox()
{
    setParameter (node, std::move (service));
}

void ParameterComboBox::setParameter (const juce::ValueTree& node, shared::ValueModelServicePtr service)
{
    clearParameter();

    binding.bind (node, std::move (service), [this] (const juce::var& value)
    {
        setSelectedId (idForValue (value), juce::sendNotificationAsync);
    });

    const auto* lookup = dynamic_cast<const shared::LookupTableValueModel*> (binding.getValueModel().get());

    if (lookup == nullptr || ! lookup->values.isArray() || ! lookup->names.isArray())
        return;

    // Items need both a value and a name: 5 values with 4 names give 4 items.
    const auto count = juce::jmin (lookup->values.size(), lookup->names.size());

    for (int i = 0; i < count; ++i)
        addItem (lookup->names[i].toString(), idForValue (lookup->values[i]));

    // Selected again, since the report made during bind found no item to show.
    setSelectedId (idForValue (binding.getNode()[shared::treeIds::value]), juce::sendNotificationAsync);
    onChange = [this] { writeSelection(); };
}

void ParameterComboBox::clearParameter()
{
    // The callback goes first: the asynchronous change that clearing posts must not reach a node.
    onChange = nullptr;
    binding.clear();
    clear (juce::sendNotificationAsync);
}

void ParameterComboBox::writeSelection()
{
    // Undoes idForValue: value 3 has id 4 and is written as 3. Id 0 means that no listed item is
    // selected.
    if (const auto id = getSelectedId(); id != 0)
        binding.write (id - 1, ParameterBinding::Echo::heard, ParameterBinding::StoreAs::integer);
}
