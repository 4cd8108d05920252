/*
 * Builds an LED control whose single primitive is tied to a parameter and registered in one setup
 * call.
 */
#include "device_server/control_surface/ControlLed.h"

using tavra::platform::EuConLibrary;

const ControlWrapper::Kind ControlLed::kind { &EuConLibrary::EuControlLedConstructorProcessor, &EuConLibrary::EuControlLedGetPrimitiveV21 };

ControlLed::ControlLed (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor)
    : ControlWrapper (kind, persistenceId, visibleName, processor),
      led (processor, getHandle(), getPrimitiveQuery(), 0)
{
}

void ControlLed::setup (int id, int role, const juce::ValueTree& parameter)
{
    // Binding comes first, so the control enters the processor with its LED already tied to the
    // parameter.
    led.initialiseWithVT (parameter);
    addToProcessor (id, role);
}
