#pragma once

#include "device_server/control_surface/ValuePrimitive.h"

/** An LED bound to a parameter: on for any value but 0. */
class ExPrimitiveLed : public ValuePrimitive<int>
{
public:
    ExPrimitiveLed (ExProcessor* processor, EuHandle control, PrimitiveQuery query, int index);

    void configurePrimitive() override;

    /** An integer table over the model's range (at least one entry, at most what 16 bits count). */
    static void loadIntegerTable (EuHandle primitive, const shared::ValueModel& model);

};
