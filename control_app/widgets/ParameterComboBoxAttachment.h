#pragma once

#include "control_app/widgets/ParameterAttachment.h"
#include "control_app/widgets/ParameterComboBox.h"

/** Keeps a ParameterComboBox bound to a lookup parameter of a device tree, and empties it when the
    parameter or the device leaves the tree.

        ParameterComboBoxAttachment sampleRate (sampleRateBox, deviceNode, "SR", service);

    The combo box must outlive the attachment.
*/
class ParameterComboBoxAttachment : public ParameterAttachment
{
public:
    ParameterComboBoxAttachment (ParameterComboBox& comboBox, const juce::ValueTree& subtree, const juce::String& parameterName,
                                 shared::ValueModelServicePtr service, shared::tree::Match match = shared::tree::Match::first);
    ~ParameterComboBoxAttachment() override;

private:
    void bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& service) override;
    void unbind() override;

    ParameterComboBox& comboBox;
};
