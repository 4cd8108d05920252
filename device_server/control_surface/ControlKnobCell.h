#pragma once

#include "device_server/control_surface/ControlWrapper.h"
#include "device_server/control_surface/ExPrimitiveKnob.h"
#include "device_server/control_surface/ExPrimitiveLed.h"
#include "device_server/control_surface/ExPrimitiveSwitch.h"
#include "device_server/control_surface/ExPrimitiveTextDisplay.h"

/** One cell of a knob-cell array: a knob (primitive 0), a text display (3), a switch (8) and its LED (9). */
class ControlKnobCell : public ControlWrapper
{
public:
    ControlKnobCell (uint32_t cellIndex, const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor);

    uint32_t getCellIndex() const noexcept   { return cellIndex; }

    void setRingMode (int mode)                     { knob.setRingMode (mode); }
    void setLabels (const juce::String& longText, const juce::String& second, const juce::String& third);
    void bindKnob (const juce::ValueTree& parameter)   { knob.initialiseWithVT (parameter); }

    /** The switch and its LED, both bound to the parameter. */
    void bindSwitch (const juce::ValueTree& parameter);

    /** A surface event: primitive 0 reads the knob, 8 the switch; others are ignored. */
    void onPrimitive (int primitiveIndex);

    ExPrimitiveKnob& getKnob() noexcept                 { return knob; }
    ExPrimitiveSwitch* getSwitch() const noexcept       { return cellSwitch.get(); }

    static const Kind kind;

private:
    const uint32_t cellIndex;
    ExPrimitiveKnob knob;
    std::unique_ptr<ExPrimitiveTextDisplay> display;
    std::unique_ptr<ExPrimitiveSwitch> cellSwitch;
    std::unique_ptr<ExPrimitiveLed> led;
};
