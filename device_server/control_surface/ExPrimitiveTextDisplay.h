#pragma once

#include "device_server/control_surface/ValuePrimitive.h"

/** A text display, bound to a text parameter or showing fixed labels. */
class ExPrimitiveTextDisplay : public ValuePrimitive<juce::String>
{
public:
    ExPrimitiveTextDisplay (ExProcessor* processor, EuHandle control, PrimitiveQuery query, int index);

    void configurePrimitive() override;

    /** Fixed texts: a long one, and a second and third (short) one that are shown instead when given. */
    void setLabels (const juce::String& longText, const juce::String& second, const juce::String& third);
};
