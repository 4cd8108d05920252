#pragma once

#include "device_server/control_surface/PrimitiveWrapper.h"
#include "device_server/control_surface/VTWrapper.h"

/** A text display, bound to a text parameter or showing fixed labels. */
class ExPrimitiveTextDisplay : public PrimitiveWrapper,
                             public VTWrapper<juce::String>
{
public:
    ExPrimitiveTextDisplay (ExProcessor* processor, EuHandle control, PrimitiveQuery query, int index);

    void configurePrimitive() override;
    void setSurfaceValue (const juce::String& value) override;

    /** Reads the surface's value into the cache and schedules the write-back (any thread). */
    void readSurfaceValue();

    /** Fixed texts: a long one, and a second and third (short) one that are shown instead when given. */
    void setLabels (const juce::String& longText, const juce::String& second, const juce::String& third);
};
