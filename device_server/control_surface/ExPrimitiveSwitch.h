#pragma once

#include "device_server/control_surface/ValuePrimitive.h"

/** A switch bound to a parameter: shows index 1 for any value but 0, writes what the surface sets. */
class ExPrimitiveSwitch : public ValuePrimitive<int>
{
public:
    ExPrimitiveSwitch (ExProcessor* processor, EuHandle control, PrimitiveQuery query, int index);

    void configurePrimitive() override;
};
