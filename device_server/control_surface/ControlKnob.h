/*
 * Declares a control that joins a knob, present from construction and bound through bindKnob, with
 * a text display that exists only after setLabels.
 */
#pragma once

#include "device_server/control_surface/ControlWrapper.h"
#include "device_server/control_surface/ExPrimitiveKnob.h"
#include "device_server/control_surface/ExPrimitiveTextDisplay.h"

/** A knob (primitive 0) and, once labels are set, its text display (1). */
class ControlKnob : public ControlWrapper
{
public:
    ControlKnob (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor);

    void bindKnob (const juce::ValueTree& parameter)   { knob.initialiseWithVT (parameter); }
    void setLabels (const juce::String& longText, const juce::String& second, const juce::String& third);

    ExPrimitiveKnob& getKnob() noexcept    { return knob; }

    static const Kind kind;

private:
    /* Built from the base's handle, which works because the base constructor finishes before
       members are initialised. */
    ExPrimitiveKnob knob;
    std::unique_ptr<ExPrimitiveTextDisplay> display;
};
