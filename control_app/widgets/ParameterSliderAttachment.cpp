/*
 * Passes the node that the base class supplies on to the slider, adding the undo manager kept
 * here, and clears the slider when told to unbind.
 */
#include "control_app/widgets/ParameterSliderAttachment.h"

ParameterSliderAttachment::ParameterSliderAttachment (ParameterSlider& s, const juce::ValueTree& subtree,
                                                      const juce::String& parameterName, shared::ValueModelServicePtr service,
                                                      juce::UndoManager* undo, shared::tree::Match match)
    : ParameterAttachment (subtree, parameterName, std::move (service), match), slider (s), undoManager (undo)
{
    // Called from this body because a virtual call made in the base constructor would not reach
    // the bind below.
    attach();
}

ParameterSliderAttachment::~ParameterSliderAttachment()
{
    detach();
}

void ParameterSliderAttachment::bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& service)
{
    slider.setParameter (node, service, undoManager);
}

void ParameterSliderAttachment::unbind()
{
    slider.clearParameter();
}
