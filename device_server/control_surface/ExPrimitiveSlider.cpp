#include "device_server/control_surface/ExPrimitiveSlider.h"

#include "device_server/control_surface/SurfaceValueTable.h"

ExPrimitiveSlider::ExPrimitiveSlider (ExProcessor* owner, EuHandle control, PrimitiveQuery query, int index)
    : ValuePrimitive<float> (owner, control, query, index, tavra::eucon::primitiveSlider, &tavra::platform::EuConLibrary::EuPrimitiveSliderConstructor)
{
}

void ExPrimitiveSlider::configurePrimitive()
{
    configureWith ([] (EuHandle primitive, const shared::ValueModel& model) { SurfaceValueTable::load (primitive, SurfaceValueTable::fromModel (model), false); });
}
