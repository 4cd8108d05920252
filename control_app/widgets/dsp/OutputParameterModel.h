#pragma once

#include "control_app/widgets/dsp/BaseDspParameterModel.h"

/** One output's trim "Trim", delay "Dly" and delay switch "DlyOn". An output has no coefficient mode, so
    isCoefficientMode() is always true.

        OutputParameterModel output (outputNode, service, UndoManagerRegistry::getSharedUndoManager (index));
*/
class OutputParameterModel : public BaseDspParameterModel
{
public:
    OutputParameterModel (const juce::ValueTree& output, const shared::ValueModelServicePtr& service,
                          std::shared_ptr<juce::UndoManager> undoManager);
};
