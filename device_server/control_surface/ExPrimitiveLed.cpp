#include "device_server/control_surface/ExPrimitiveLed.h"

ExPrimitiveLed::ExPrimitiveLed (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index)
    : PrimitiveWrapper (control, query, index, tavra::eucon::primitiveLed, &tavra::platform::EuConLibrary::EuPrimitiveLedConstructor),
      VTWrapper<int> (owner)
{
}

void ExPrimitiveLed::configurePrimitive()
{
    auto* primitive = getPrimitive();

    if (primitive == nullptr)
        return;

    if (const auto model = getProcessor() != nullptr ? getProcessor()->getValueModel (getParameter()) : nullptr)
        loadIntegerTable (primitive, *model);

    nameAfter (getParameter());
}

void ExPrimitiveLed::setSurfaceValue (const int& value)
{
    if (auto* primitive = getPrimitive())
        eucon().EuPrimitiveControlSetCurrentIndex (primitive, value != 0 ? 1 : 0, 0);

    setCachedValue (value);
}

void ExPrimitiveLed::readSurfaceValue()
{
    auto* primitive = getPrimitive();
    int32_t value = 0;

    if (primitive == nullptr || eucon().EuPrimitiveControlGetCurrentValueInt32V21 (primitive, &value) != 0)
        return;

    setCachedValue ((int) value);
    triggerAsyncUpdate();
}

void ExPrimitiveLed::loadIntegerTable (EuHandle primitive, const shared::ValueModel& model)
{
    const auto range = model.getRange();
    const auto first = (int) range.getStart();
    const auto last = (int) range.getEnd();
    // A range the model gives upside down, or wider than 16 bits count, still makes a table.
    const auto entries = juce::jlimit<long long> (1, 65535, (long long) last - (long long) first + 1);
    eucon().EuPrimitiveControlInitializeV21 (primitive, 0, (uint16_t) entries);
    eucon().EuPrimitiveControlLoadValueTableInterpolatedInt32 (primitive, first, last);
}
