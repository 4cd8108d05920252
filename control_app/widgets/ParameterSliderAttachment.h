#pragma once

#include "control_app/widgets/ParameterAttachment.h"
#include "control_app/widgets/ParameterSlider.h"

/** Binds a ParameterSlider to the parameter of that name below a device subtree, with the undo manager
    given (may be null), and clears the slider when the parameter leaves the tree.

        ParameterSliderAttachment trim (trimSlider, channel, "Trim", service, &undoManager);

    Destroy it before the slider.
*/
class ParameterSliderAttachment : public ParameterAttachment
{
public:
    ParameterSliderAttachment (ParameterSlider& slider, const juce::ValueTree& subtree, const juce::String& parameterName,
                               shared::ValueModelServicePtr service, juce::UndoManager* undoManager = nullptr,
                               shared::tree::Match match = shared::tree::Match::first);
    ~ParameterSliderAttachment() override;

private:
    void bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& service) override;
    void unbind() override;

    ParameterSlider& slider;
    juce::UndoManager* undoManager;
};
