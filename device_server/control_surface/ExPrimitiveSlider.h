#pragma once

#include "device_server/control_surface/PrimitiveWrapper.h"
#include "device_server/control_surface/VTWrapper.h"

/** A fader slider bound to a parameter, with its value table from the parameter's value model. */
class ExPrimitiveSlider : public PrimitiveWrapper,
                        public VTWrapper<float>
{
public:
    ExPrimitiveSlider (ExProcessor* processor, EuHandle control, PrimitiveQuery query, int index);

    void configurePrimitive() override;
    void setSurfaceValue (const float& value) override;

    /** Reads the surface's value into the cache and schedules the write-back (any thread). */
    void readSurfaceValue();
};
