#pragma once

#include "device_server/control_surface/PrimitiveWrapper.h"
#include "device_server/control_surface/VTWrapper.h"

/** An LED bound to a parameter: on for any value but 0. */
class ExPrimitiveLed : public PrimitiveWrapper,
                     public VTWrapper<int>
{
public:
    ExPrimitiveLed (ExProcessor* processor, EuHandle control, PrimitiveQuery query, int index);

    void configurePrimitive() override;
    void setSurfaceValue (const int& value) override;

    /** Reads the surface's value into the cache and schedules the write-back (any thread). */
    void readSurfaceValue();

    /** An integer table over the model's range (at least one entry, at most what 16 bits count). */
    static void loadIntegerTable (EuHandle primitive, const shared::ValueModel& model);

};
