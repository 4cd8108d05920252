#pragma once

#include "control_app/widgets/ParameterAttachment.h"
#include "control_app/widgets/ParameterLabel.h"

/** Binds a ParameterLabel to the parameter of that name below a device subtree, and clears the label
    when the parameter leaves the tree.

        ParameterLabelAttachment name (nameLabel, profile, "name", service);

    Destroy it before the label.
*/
class ParameterLabelAttachment : public ParameterAttachment
{
public:
    ParameterLabelAttachment (ParameterLabel& label, const juce::ValueTree& subtree, const juce::String& parameterName,
                              shared::ValueModelServicePtr service, shared::tree::Match match = shared::tree::Match::first);
    ~ParameterLabelAttachment() override;

private:
    void bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& service) override;
    void unbind() override;

    ParameterLabel& label;
};
