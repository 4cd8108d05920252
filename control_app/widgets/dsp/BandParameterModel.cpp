/*
 * Binds the parameters of one band in the base class and keeps the band's index and type as
 * constants taken at construction.
 */
#include "control_app/widgets/dsp/BandParameterModel.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

BandParameterModel::BandParameterModel (const juce::ValueTree& band, const shared::ValueModelServicePtr& service,
                                        int bandIndex, std::shared_ptr<juce::UndoManager> undoManager)
    : BaseDspParameterModel (std::move (undoManager)),
      index (bandIndex),
      type (static_cast<int> (shared::tree::findParameter (band, parameterNames::bandType, shared::tree::Match::last)
                                  [shared::treeIds::value]))
{
    // A parameter that is not editable stays unbound. The type above is read from the tree
    // directly, so it is known even when "T" cannot be written.
    for (const auto& name : { parameterNames::bandType, parameterNames::gain, parameterNames::frequency, parameterNames::quality })
        addParameter (name, band, service);
}
