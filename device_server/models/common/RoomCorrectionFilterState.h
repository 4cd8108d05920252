#pragma once

#include "shared/model/values/ParameterModel.h"

#include <functional>

/** One room-correction band's parameters on its "Band" node: "T" (filter type), "F" (Hz), "G" (dB)
    and "Q", created in that order, and one change notice for all four.

    Any change of T, F, G or Q that notifies (a client's write, or a write with a notifying mode) runs
    onChanged once, when it is set; the owning model sets it to its band writer.
*/
struct RoomCorrectionFilterState
{
    RoomCorrectionFilterState (juce::ValueTree bandNode, shared::ValueModelPtr typeModel, shared::ValueModelPtr frequencyModel,
                               shared::ValueModelPtr gainModel, shared::ValueModelPtr qModel);
    virtual ~RoomCorrectionFilterState() = default;

    /** Sets the four parameters silently (nothing reaches the device). */
    void setSilently (int type, int frequency, float gain, float q);

    /** Marks "Q" editable or not for the clients (written every time; the tree tells nobody when it is unchanged). */
    void setQEditable (bool editable);

    shared::ParameterModel<int> T;
    shared::ParameterModel<int> F;
    shared::ParameterModel<float> G;
    shared::ParameterModel<float> Q;
    std::function<void()> onChanged;
};
