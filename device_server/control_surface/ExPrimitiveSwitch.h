#pragma once

#include "device_server/control_surface/PrimitiveWrapper.h"
#include "device_server/control_surface/VTWrapper.h"

/** A switch bound to a parameter: shows index 1 for any value but 0, writes what the surface sets. */
class ExPrimitiveSwitch : public PrimitiveWrapper,
                        public VTWrapper<int>
{
public:
    ExPrimitiveSwitch (ExProcessor* processor, EuHandle control, PrimitiveQuery query, int index);

    void configurePrimitive() override;
    void setSurfaceValue (const int& value) override;

    /** Reads the surface's value into the cache and schedules the write-back (any thread). */
    void readSurfaceValue();
};
