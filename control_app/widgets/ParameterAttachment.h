#pragma once

#include "shared/model/tree/TreeQuery.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_data_structures/juce_data_structures.h>

/** Keeps one widget bound to one "param" node of a mirrored device tree, and lets go when the node leaves.

    Every bound widget of the control program is attached the same way: the attachment is given the device
    subtree that holds the parameter, the parameter's name (from shared::treeIds or the product's vocabulary)
    and the device's value-model service. It finds the node with shared::tree::findParameter, hands it to the
    widget, and clears the widget as soon as the node is no longer part of the tree it was found in (the
    parameter, a parent or the whole device removed), so a control never keeps showing a device that is gone.

        class ParameterSliderAttachment : public ParameterAttachment
        {
        public:
            ParameterSliderAttachment (ParameterSlider& s, const juce::ValueTree& subtree, const juce::String& name,
                                       shared::ValueModelServicePtr service, juce::UndoManager* undo = nullptr)
                : ParameterAttachment (subtree, name, std::move (service)), slider (s), undoManager (undo)
            {
                attach();
            }
            ~ParameterSliderAttachment() override { detach(); }

        private:
            void bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& s) override
                { slider.setParameter (node, s, undoManager); }
            void unbind() override { slider.clearParameter(); }
            ...
        };

    A derived class calls attach() at the end of its constructor and detach() in its destructor, since the
    base cannot call the widget's overrides while it is being built or destroyed. Without a parameter of that
    name the widget is left unbound. Message thread only.
*/
class ParameterAttachment : private juce::ValueTree::Listener
{
public:
    ParameterAttachment (const juce::ValueTree& subtree, const juce::String& parameterName,
                         shared::ValueModelServicePtr service, shared::tree::Match match = shared::tree::Match::first);
    ~ParameterAttachment() override;

    ParameterAttachment (const ParameterAttachment&) = delete;
    ParameterAttachment& operator= (const ParameterAttachment&) = delete;

    /** The bound "param" node, or an invalid tree once it has left (or when none was found). */
    juce::ValueTree getParameter() const    { return parameter; }
    bool isBound() const                    { return parameter.isValid(); }

protected:
    /** Finds the parameter and binds the widget to it; call at the end of the derived constructor. */
    void attach();

    /** Unbinds the widget when it is still bound; call in the derived destructor. */
    void detach();

    /** Binds the widget to the node; the service is never null here. */
    virtual void bind (const juce::ValueTree& node, const shared::ValueModelServicePtr& service) = 0;

    /** Makes the widget show nothing and stop listening to the node. */
    virtual void unbind() = 0;

private:
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;
    void letGoIfGone();

    juce::ValueTree subtree, root, parameter;
    juce::String name;
    shared::ValueModelServicePtr service;
    shared::tree::Match match;
};
