#pragma once

#include "control_app/widgets/ParameterAttachment.h"
#include "control_app/widgets/ParameterTextEditor.h"

/** Keeps a ParameterTextEditor bound to a text parameter of a device tree, and empties it when the
    parameter or the device leaves the tree.

        ParameterTextEditorAttachment name (nameEditor, profileNode, "name", service);

    The editor must outlive the attachment.
*/
class ParameterTextEditorAttachment : public ParameterAttachment
{
public:
    ParameterTextEditorAttachment (ParameterTextEditor& editor, const juce::ValueTree& subtree, const juce::String& parameterName,
                                   shared::ValueModelServicePtr service, shared::tree::Match match = shared::tree::Match::first);
    ~ParameterTextEditorAttachment() override;

private:
    void bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& service) override;
    void unbind() override;

    ParameterTextEditor& editor;
};
