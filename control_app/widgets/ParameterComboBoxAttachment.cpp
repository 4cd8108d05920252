/*
 * Puts a combo box under the attachment life cycle, passing the found node on and emptying the box
 * once it is let go.
 */
#include "control_app/widgets/ParameterComboBoxAttachment.h"

ParameterComboBoxAttachment::ParameterComboBoxAttachment (ParameterComboBox& box, const juce::ValueTree& subtree, const juce::String& parameterName,
                                                          shared::ValueModelServicePtr service, shared::tree::Match match)
    : ParameterAttachment (subtree, parameterName, std::move (service), match), comboBox (box)
{
    // The box reference is set by now, and bind uses it as soon as attach() finds a node.
    attach();
}

ParameterComboBoxAttachment::~ParameterComboBoxAttachment()
{
    detach();
}

void ParameterComboBoxAttachment::bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& service)
{
    comboBox.setParameter (node, service);
}

void ParameterComboBoxAttachment::unbind()
{
    comboBox.clearParameter();
}
