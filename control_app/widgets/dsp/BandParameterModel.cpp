#include "control_app/widgets/dsp/BandParameterModel.h"

#include "control_app/widgets/dsp/DspParameterNames.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

BandParameterModel::BandParameterModel (const juce::ValueTree& band, const shared::ValueModelServicePtr& service,
                                        int bandIndex, std::shared_ptr<juce::UndoManager> undoManager)
    : BaseDspParameterModel (std::move (undoManager)),
      index (bandIndex),
      type (static_cast<int> (shared::tree::findParameter (band, dspParameters::bandType, shared::tree::Match::last)
                                  [shared::treeIds::value]))
{
    for (const auto& name : { dspParameters::bandType, dspParameters::gain, dspParameters::frequency, dspParameters::quality })
        addParameter (name, band, service);
}
