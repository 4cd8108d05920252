#pragma once

#include "shared/model/devices/PropertyListener.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>

/** Writes a fixed set of named parameters of one part of the device (a room-correction channel, one of its
    bands, an output) through their value models and one undo history, and resets them to their defaults.

        OutputParameterModel output (outputNode, service, UndoManagerRegistry::getSharedUndoManager (3));
        output.setParameterValue (parameterNames::trim, -3.0);   // constrained, undoable
        output.resetToDefault (parameterNames::delay);

    The device tree holds the values; a model only knows its nodes. A name the part does not carry, or whose
    node is not editable, is not bound, and every call on it does nothing. A model is built for one set of
    nodes and never rebound. It shares the undo history so that it can write until it is destroyed, even
    after the registry moved on to another device. Message thread only.
*/
class BaseDspParameterModel
{
public:
    /** A null undo manager writes without undo. */
    explicit BaseDspParameterModel (std::shared_ptr<juce::UndoManager> undoManager);
    virtual ~BaseDspParameterModel();

    /** Passes the value through the parameter's value model and writes it to the node's "value", recorded
        in the undo history. */
    void setParameterValue (const juce::String& name, const juce::var& value);

    /** Writes the node's "defaultValue" when it has one, else the value model's default. */
    virtual void resetToDefault (const juce::String& name);

    /** The bound "coefMd" value; true when the part has no such parameter to bind. */
    bool isCoefficientMode() const;

    bool isBound (const juce::String& name) const;

    /** The bound node of that name, or an invalid tree. */
    juce::ValueTree getParameterNode (const juce::String& name) const;

    juce::UndoManager* getUndoManager() const noexcept   { return undoManager.get(); }

protected:
    /** Binds the name to the last editable "param" of that name at or below the node. */
    void addParameter (const juce::String& name, const juce::ValueTree& nodeToSearch,
                       const shared::ValueModelServicePtr& service);

private:
    std::map<juce::String, std::unique_ptr<shared::PropertyListener>> listeners;
    std::map<juce::String, shared::ValueModelPtr> valueModels;
    std::map<juce::String, juce::ValueTree> nodes;
    std::shared_ptr<juce::UndoManager> undoManager;

    JUCE_DECLARE_NON_COPYABLE (BaseDspParameterModel)
};
