/*
 * Holds the do-nothing base writes, the editable query and the instantiations of the
 * ParameterModel template for its three value types.
 */
#include "shared/model/values/ParameterModel.h"

namespace shared
{
    void ParameterModelBase::setValue (const juce::String&, int) {}
    void ParameterModelBase::setValue (int, int) {}
    void ParameterModelBase::setValue (float, int) {}

    bool isParameterEditable (const ParameterModelBase& model)
    {
        // A model bound to an empty tree also gets the default, so it reports true.
        return (bool) model.param.getProperty (parameterIds::editable, true);
    }

    std::unique_ptr<ParameterModel<int>> makeIntParameterModel (const juce::ValueTree& parent, const juce::String& name,
                                                                std::shared_ptr<ValueModelService> service)
    {
        return makeParameterModel<int> (parent, name, std::move (service));
    }

    std::unique_ptr<ParameterModel<float>> makeFloatParameterModel (const juce::ValueTree& parent, const juce::String& name,
                                                                    std::shared_ptr<ValueModelService> service)
    {
        return makeParameterModel<float> (parent, name, std::move (service));
    }

    // Keep these in step with the extern template lines in the header: a type declared there but
    // dropped here leaves its members undefined at link time.
    template class ParameterModel<int>;
    template class ParameterModel<float>;
    template class ParameterModel<juce::String>;
}
