#pragma once

#include "control_app/widgets/ParameterBinding.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A text editor over a text parameter. Each edit is passed through the parameter's value model (a text
    model cuts it to its length and drops characters it does not allow) and stored as the node's "value";
    when that changes the stored text, the editor shows the stored text. Without a model for the node's
    "key" it shows the value and writes nothing.
*/
class ParameterTextEditor : public juce::TextEditor
{
public:
    /** Unbound. */
    ParameterTextEditor();

    /** Bound to the node (see setParameter). */
    ParameterTextEditor (const juce::ValueTree& node, shared::ValueModelServicePtr service);

    /** Binds to the node, replacing an earlier binding. */
    void setParameter (const juce::ValueTree& node, shared::ValueModelServicePtr service);

    /** Drops the binding: empty, and edits are no longer written. */
    void clearParameter();

    juce::ValueTree getParameter() const   { return binding.getNode(); }

    void lookAndFeelChanged() override;

private:
    ParameterBinding binding;
};
