#include "device_server/control_surface/ExPrimitiveSlider.h"

#include "device_server/control_surface/SurfaceValueTable.h"

ExPrimitiveSlider::ExPrimitiveSlider (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index)
    : PrimitiveWrapper (control, query, index, tavra::eucon::primitiveSlider, &tavra::platform::EuConLibrary::EuPrimitiveSliderConstructor),
      VTWrapper<float> (owner)
{
}

void ExPrimitiveSlider::configurePrimitive()
{
    auto* primitive = getPrimitive();

    if (primitive == nullptr)
        return;

    if (const auto model = getProcessor() != nullptr ? getProcessor()->getValueModel (getParameter()) : nullptr)
        SurfaceValueTable::load (primitive, SurfaceValueTable::fromModel (*model), false);

    nameAfter (getParameter());
}

void ExPrimitiveSlider::setSurfaceValue (const float& value)
{
    if (auto* primitive = getPrimitive())
        eucon().EuPrimitiveControlSetCurrentValueFloat (primitive, value);

    setCachedValue (value);
}

void ExPrimitiveSlider::readSurfaceValue()
{
    auto* primitive = getPrimitive();
    float value = 0.0f;

    if (primitive == nullptr || eucon().EuPrimitiveControlGetCurrentValueFloatV21 (primitive, &value) != 0)
        return;

    setCachedValue (value);
    triggerAsyncUpdate();
}
