#include "device_server/control_surface/ExPrimitiveKnob.h"

#include "device_server/control_surface/SurfaceValueTable.h"

ExPrimitiveKnob::ExPrimitiveKnob (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index)
    : PrimitiveWrapper (control, query, index, tavra::eucon::primitiveKnob, &tavra::platform::EuConLibrary::EuPrimitiveKnobConstructor),
      VTWrapper<float> (owner)
{
}

void ExPrimitiveKnob::configurePrimitive()
{
    auto* primitive = getPrimitive();

    if (primitive == nullptr)
        return;

    if (const auto model = getProcessor() != nullptr ? getProcessor()->getValueModel (getParameter()) : nullptr)
        SurfaceValueTable::load (primitive, SurfaceValueTable::fromModel (*model), true);

    nameAfter (getParameter());
}

void ExPrimitiveKnob::setSurfaceValue (const float& value)
{
    if (auto* primitive = getPrimitive())
        eucon().EuPrimitiveControlSetCurrentValueFloat (primitive, value);

    setCachedValue (value);
}

void ExPrimitiveKnob::readSurfaceValue()
{
    auto* primitive = getPrimitive();
    float value = 0.0f;

    if (primitive == nullptr || eucon().EuPrimitiveControlGetCurrentValueFloatV21 (primitive, &value) != 0)
        return;

    setCachedValue (value);
    triggerAsyncUpdate();
}

void ExPrimitiveKnob::setRingMode (int mode)
{
    if (auto* primitive = getPrimitive())
        eucon().EuPrimitiveKnobSetPositionRingModeV21 (primitive, mode);
}
