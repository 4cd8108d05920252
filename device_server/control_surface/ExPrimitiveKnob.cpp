#include "device_server/control_surface/ExPrimitiveKnob.h"

#include "device_server/control_surface/SurfaceValueTable.h"

ExPrimitiveKnob::ExPrimitiveKnob (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index)
    : ValuePrimitive<float> (owner, control, query, index, tavra::eucon::primitiveKnob, &tavra::platform::EuConLibrary::EuPrimitiveKnobConstructor)
{
}

void ExPrimitiveKnob::configurePrimitive()
{
    configureWith ([] (EuHandle primitive, const shared::ValueModel& model) { SurfaceValueTable::load (primitive, SurfaceValueTable::fromModel (model), true); });
}

void ExPrimitiveKnob::setRingMode (int mode)
{
    if (auto* primitive = getPrimitive())
        eucon().EuPrimitiveKnobSetPositionRingModeV21 (primitive, mode);
}
