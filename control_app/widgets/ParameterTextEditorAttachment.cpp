/*
 * Connects the base class's bind and unbind calls to the editor, which does the reading and
 * writing itself.
 */
#include "control_app/widgets/ParameterTextEditorAttachment.h"

ParameterTextEditorAttachment::ParameterTextEditorAttachment (ParameterTextEditor& e, const juce::ValueTree& subtree, const juce::String& parameterName,
                                                              shared::ValueModelServicePtr service, shared::tree::Match match)
    : ParameterAttachment (subtree, parameterName, std::move (service), match), editor (e)
{
    attach();
}

ParameterTextEditorAttachment::~ParameterTextEditorAttachment()
{
    // Done here because, once the base destructor runs, a virtual call no longer reaches this
    // class's unbind.
    detach();
}

void ParameterTextEditorAttachment::bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& service)
{
    editor.setParameter (node, service);
}

void ParameterTextEditorAttachment::unbind()
{
    editor.clearParameter();
}
