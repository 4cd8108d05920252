#pragma once

#include "device_server/control_surface/SurfaceValueTable.h"
#include "device_server/control_surface/ValuePrimitive.h"

/** A fader slider bound to a parameter, with its value table from the parameter's value model. A slider
    has no freeze, so its table is loaded whole when it is bound.
*/
class ExPrimitiveSlider : public ValuePrimitive<float>
{
public:
    ExPrimitiveSlider (ExProcessor* processor, EuHandle control, PrimitiveQuery query, int index);

    void configurePrimitive() override;

private:
    std::shared_ptr<SurfaceValueTable> table;
};
