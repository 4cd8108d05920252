#pragma once

#include "control_app/widgets/dsp/BaseDspParameterModel.h"

/** One EQ band of a room-correction channel: its type "T", gain "G", frequency "F" and Q "Q".

        BandParameterModel band (bandNode, service, 4, undoManager);
        band.setParameterValue (parameterNames::gain, 2.5);

    getType() is the band's type when the model was built; the model does not follow later changes.
*/
class BandParameterModel : public BaseDspParameterModel
{
public:
    BandParameterModel (const juce::ValueTree& band, const shared::ValueModelServicePtr& service, int index,
                        std::shared_ptr<juce::UndoManager> undoManager);

    /** The band's "index", as handed in. */
    int getIndex() const noexcept   { return index; }

    /** The value of the band's "T" when the model was built; 0 without one. */
    int getType() const noexcept    { return type; }

private:
    const int index;
    const int type;
};
