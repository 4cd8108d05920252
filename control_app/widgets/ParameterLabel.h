#pragma once

#include "shared/model/devices/PropertyListener.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A label bound to one "param" node of a device tree: shows its "value" as text (or, with show names,
    the name a lookup model gives the value) and, edited on double-click, writes the typed text back
    through the model's constrain, without undo.

        ParameterLabel name (false);
        ParameterLabelAttachment attachment (name, profile, "name", service);

    Bind through an attachment (ParameterLabelAttachment), which also lets go when the node leaves the
    tree. Message thread only.
*/
class ParameterLabel : public juce::Label
{
public:
    /** Unbound, editable on double-click. */
    explicit ParameterLabel (bool showNames);

    /** Bound to the node, editable on double-click. */
    ParameterLabel (const juce::ValueTree& node, shared::ValueModelServicePtr service, bool showNames);

    /** Binds to the node, replacing any earlier binding; an invalid node shows "Invalid". A node whose key
        has no model is shown, but edits are not written.
    */
    void setParameter (const juce::ValueTree& node, shared::ValueModelServicePtr service);

    /** Lets go of the node: no more reports, no writes; shows nothing. */
    void clearParameter();

    /** Writes a value constrained by the model, without undo. */
    void setParameterValue (const juce::var& value);

    /** The text last shown from the parameter (not what the editor holds): lets a caller that vetoes an
        edit put the label back.
    */
    juce::String getParameterText() const      { return parameterText; }

    /** The bound node, invalid while unbound. */
    juce::ValueTree getParameter() const        { return parameter; }

    /** Called with each text the parameter produces. */
    std::function<void (const juce::String&)> onParameterTextChanged;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void showParameterValue (const juce::var& value);
    void writeEditedText();

    const bool showNames;
    juce::String parameterText;
    const juce::String placeholder { "-" };
    juce::ValueTree parameter;
    std::unique_ptr<shared::PropertyListener> valueListener;
    shared::ValueModelPtr model;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLabel)
};
