/*
 * Binds an output's trim and delay parameters in the base class, which does all further work; a
 * name the output does not carry stays unbound.
 */
#include "control_app/widgets/dsp/OutputParameterModel.h"

#include "control_app/widgets/ParameterNames.h"

OutputParameterModel::OutputParameterModel (const juce::ValueTree& output, const shared::ValueModelServicePtr& service,
                                            std::shared_ptr<juce::UndoManager> undoManager)
    : BaseDspParameterModel (std::move (undoManager))
{
    for (const auto& name : { parameterNames::trim, parameterNames::delay, parameterNames::delayOn })
        addParameter (name, output, service);
}
