/*
 * Builds a surface knob on primitive 0 of the control that the ControlWrapper base has already
 * created, and adds a text display on primitive 1 only when labels arrive.
 */
#include "device_server/control_surface/ControlKnob.h"

using tavra::platform::EuConLibrary;

const ControlWrapper::Kind ControlKnob::kind { &EuConLibrary::EuControlKnobConstructorProcessor, &EuConLibrary::EuControlKnobGetPrimitiveV21 };

ControlKnob::ControlKnob (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor)
    : ControlWrapper (kind, persistenceId, visibleName, processor),
      knob (processor, getHandle(), getPrimitiveQuery(), 0)
{
}

void ControlKnob::setLabels (const juce::String& longText, const juce::String& second, const juce::String& third)
{
    // Each call makes a fresh display object and puts the labels on that one.
    display = std::make_unique<ExPrimitiveTextDisplay> (getProcessor(), getHandle(), getPrimitiveQuery(), 1);
    display->setLabels (longText, second, third);
}
