/*
 * Puts a label under the attachment life cycle, so it shows the found node until the base lets go.
 */
#include "control_app/widgets/ParameterLabelAttachment.h"

ParameterLabelAttachment::ParameterLabelAttachment (ParameterLabel& l, const juce::ValueTree& subtree,
                                                    const juce::String& parameterName, shared::ValueModelServicePtr service,
                                                    shared::tree::Match match)
    : ParameterAttachment (subtree, parameterName, std::move (service), match), label (l)
{
    attach();
}

ParameterLabelAttachment::~ParameterLabelAttachment()
{
    // Done here because the unbind override can no longer be reached from the base destructor.
    detach();
}

void ParameterLabelAttachment::bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& service)
{
    label.setParameter (node, service);
}

void ParameterLabelAttachment::unbind()
{
    label.clearParameter();
}
