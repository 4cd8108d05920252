#pragma once

#include "shared/model/values/ValueModel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** A user's edit passed through the model's constrain: nothing without a model, nor when the model gives
    back nothing or a NaN or infinity, so no widget ever writes such a value to a device.
*/
std::optional<juce::var> constrainEdit (const shared::ValueModelPtr& model, const juce::var& value);

/** Writes a user's edit to a "param" node's "value" the one way the widgets do: through the model's
    constrain (see constrainEdit), with the undo manager given (null: no undo). Nothing is written without a
    node. Returns whether it wrote.
*/
bool writeConstrained (juce::ValueTree& parameter, const shared::ValueModelPtr& model, const juce::var& value,
                       juce::UndoManager* undoManager);
