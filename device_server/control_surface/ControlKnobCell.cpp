/*
 * Manages the primitives of one cell: the knob lives as long as the cell, while the display,
 * switch and LED are created on demand and replaced on a repeat call. Surface changes come back
 * through onPrimitive, which passes them to the knob or the switch.
 */
#include "device_server/control_surface/ControlKnobCell.h"

using tavra::platform::EuConLibrary;

const ControlWrapper::Kind ControlKnobCell::kind { &EuConLibrary::EuControlKnobCellConstructorProcessor,
                                                   &EuConLibrary::EuControlKnobCellGetPrimitiveV21 };

ControlKnobCell::ControlKnobCell (uint32_t index, const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor)
    : ControlWrapper (kind, persistenceId, visibleName, processor),
      cellIndex (index),
      knob (processor, getHandle(), getPrimitiveQuery(), 0)
{
}

void ControlKnobCell::setLabels (const juce::String& longText, const juce::String& second, const juce::String& third)
{
    // The old display goes before the new one is built; assigning from make_unique alone would
    // leave two objects on primitive 3 for a moment.
    display.reset();
    display = std::make_unique<ExPrimitiveTextDisplay> (getProcessor(), getHandle(), getPrimitiveQuery(), 3);
    display->setLabels (longText, second, third);
}

void ControlKnobCell::bindSwitch (const juce::ValueTree& parameter)
{
    // Both old objects are dropped first, so primitives 8 and 9 are not held twice while being
    // rebound.
    led.reset();
    cellSwitch.reset();
    cellSwitch = std::make_unique<ExPrimitiveSwitch> (getProcessor(), getHandle(), getPrimitiveQuery(), 8);
    cellSwitch->initialiseWithVT (parameter);
    led = std::make_unique<ExPrimitiveLed> (getProcessor(), getHandle(), getPrimitiveQuery(), 9);
    led->initialiseWithVT (parameter);
}

void ControlKnobCell::onPrimitive (int primitiveIndex)
{
    // The knob is a plain member, but the switch exists only after bindSwitch, hence the null
    // check for 8.
    if (primitiveIndex == 0)
        knob.readSurfaceValue();
    else if (primitiveIndex == 8 && cellSwitch != nullptr)
        cellSwitch->readSurfaceValue();
}
