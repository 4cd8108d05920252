#pragma once

#include "control_app/widgets/ParameterBinding.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A combo box over a parameter whose value model is a lookup table: one item per named table entry, in
    table order, with the id value + 1 (a framework item id must not be 0). Choosing an item writes its
    value through the model.

    A value the table does not hold (-1 among them) selects nothing, and such an empty selection is
    never written back: the device keeps its value until the user picks an item.
*/
class ParameterComboBox : public juce::ComboBox
{
public:
    /** Unbound. */
    ParameterComboBox();

    /** Bound to the node (see setParameter). */
    ParameterComboBox (const juce::ValueTree& node, shared::ValueModelServicePtr service);

    /** Binds to the node, replacing an earlier binding and its items. Without a model for the node's
        "key" the box lists nothing and writes nothing.
    */
    void setParameter (const juce::ValueTree& node, shared::ValueModelServicePtr service);

    /** Drops the binding: no items, no selection, nothing written. */
    void clearParameter();

    juce::ValueTree getParameter() const   { return binding.getNode(); }

    /** The item id that shows a value. */
    static int idForValue (const juce::var& value)   { return (int) value + 1; }

private:
    void writeSelection();

    ParameterBinding binding;
};
