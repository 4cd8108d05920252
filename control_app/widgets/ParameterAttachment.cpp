#include "control_app/widgets/ParameterAttachment.h"

ParameterAttachment::ParameterAttachment (const juce::ValueTree& subtreeToSearch, const juce::String& parameterName,
                                          shared::ValueModelServicePtr valueModels, shared::tree::Match whichMatch)
    : subtree (subtreeToSearch), name (parameterName), service (std::move (valueModels)), match (whichMatch)
{
}

ParameterAttachment::~ParameterAttachment()
{
    // A derived class that forgot detach() still stops the callbacks; its widget is gone by now.
    if (root.isValid())
        root.removeListener (this);
}

void ParameterAttachment::attach()
{
    if (service == nullptr)
        return;

    parameter = shared::tree::findParameter (subtree, name, match);

    if (! parameter.isValid())
        return;

    // Removals anywhere below the root reach its listeners, so one listener sees the parameter, any parent
    // of it or the whole device leave; the root itself leaving a parent is reported to it directly.
    root = parameter.getRoot();
    root.addListener (this);
    bind (parameter, service);
}

void ParameterAttachment::detach()
{
    if (root.isValid())
        root.removeListener (this);

    root = {};

    if (parameter.isValid())
    {
        parameter = {};
        unbind();
    }
}

void ParameterAttachment::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    letGoIfGone();
}

void ParameterAttachment::valueTreeParentChanged (juce::ValueTree&)
{
    letGoIfGone();
}

void ParameterAttachment::letGoIfGone()
{
    // The subtree the caller gave stays the reference: the parameter must still be below it, and the
    // subtree must still hang where it hung (a root that was given a parent does not count as leaving).
    if (parameter.isValid() && (parameter == subtree || parameter.isAChildOf (subtree))
        && (subtree == root || subtree.isAChildOf (root)))
        return;

    detach();
}
