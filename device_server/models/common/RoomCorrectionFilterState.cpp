/*
 * Joins four separate change handlers into one callback, which is looked up at the moment of the
 * change, so it can be assigned or replaced long after construction.
 */
#include "device_server/models/common/RoomCorrectionFilterState.h"

RoomCorrectionFilterState::RoomCorrectionFilterState (juce::ValueTree bandNode, shared::ValueModelPtr typeModel,
                                                      shared::ValueModelPtr frequencyModel, shared::ValueModelPtr gainModel,
                                                      shared::ValueModelPtr qModel)
    : T (bandNode, std::move (typeModel), "T"),
      F (bandNode, std::move (frequencyModel), "F"),
      G (bandNode, std::move (gainModel), "G"),
      Q (bandNode, std::move (qModel), "Q")
{
    // The handlers keep this object's address through their copies of notify, so the state must
    // stay where it was built. An empty onChanged is allowed: a change before the owner has set it
    // passes without a call.
    auto notify = [this] { if (onChanged != nullptr) onChanged(); };

    T.onValueChanged = [notify] (int) { notify(); };
    F.onValueChanged = [notify] (int) { notify(); };
    G.onValueChanged = [notify] (float) { notify(); };
    Q.onValueChanged = [notify] (float) { notify(); };
}

void RoomCorrectionFilterState::setSilently (int type, int frequency, float gain, float q)
{
    T.setValue (type, shared::ParameterModelBase::silent);
    F.setValue (frequency, shared::ParameterModelBase::silent);
    G.setValue (gain, shared::ParameterModelBase::silent);
    Q.setValue (q, shared::ParameterModelBase::silent);
}

void RoomCorrectionFilterState::setQEditable (bool editable)
{
    Q.param.setProperty (shared::treeIds::editable, editable, nullptr);
}
