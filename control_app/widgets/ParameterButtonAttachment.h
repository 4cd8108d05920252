#pragma once

#include "control_app/widgets/ParameterAttachment.h"
#include "control_app/widgets/ParameterTextButton.h"

/** Keeps a ParameterTextButton (or a ParameterIconButton) bound to a parameter of a device tree, and
    clears it when the parameter or the device leaves the tree.

        ParameterButtonAttachment mute (muteButton, outputNode, "Mute", service, "MUTED", "MUTE");

    Empty texts fall back to the button's name. The button must outlive the attachment.
*/
class ParameterButtonAttachment : public ParameterAttachment
{
public:
    ParameterButtonAttachment (ParameterTextButton& button, const juce::ValueTree& subtree, const juce::String& parameterName,
                               shared::ValueModelServicePtr service, const juce::String& onText = {},
                               const juce::String& offText = {}, shared::tree::Match match = shared::tree::Match::first);
    ~ParameterButtonAttachment() override;

private:
    void bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& service) override;
    void unbind() override;

    ParameterTextButton& button;
    juce::String onText, offText;
};
