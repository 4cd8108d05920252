/*
 * Puts a button under the attachment life cycle: the base finds the node and calls bind, and calls
 * unbind when it lets go.
 */
#include "control_app/widgets/ParameterButtonAttachment.h"

ParameterButtonAttachment::ParameterButtonAttachment (ParameterTextButton& b, const juce::ValueTree& subtree, const juce::String& parameterName,
                                                      shared::ValueModelServicePtr service, const juce::String& on,
                                                      const juce::String& off, shared::tree::Match match)
    : ParameterAttachment (subtree, parameterName, std::move (service), match), button (b), onText (on), offText (off)
{
    // Last, because attach() may call bind at once, which reads the button and both texts.
    attach();
}

ParameterButtonAttachment::~ParameterButtonAttachment()
{
    detach();
}

void ParameterButtonAttachment::bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& service)
{
    button.setParameter (node, service, onText, offText);
}

void ParameterButtonAttachment::unbind()
{
    button.clearParameter();
}
