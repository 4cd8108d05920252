#pragma once

#include "device_server/control_surface/ValuePrimitive.h"

/** A rotary knob bound to a parameter, with its value table from the parameter's value model. */
class ExPrimitiveKnob : public ValuePrimitive<float>
{
public:
    ExPrimitiveKnob (ExProcessor* processor, EuHandle control, PrimitiveQuery query, int index);

    void configurePrimitive() override;

    /** The ring the knob shows its position with. */
    void setRingMode (int mode);
};
