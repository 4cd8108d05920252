/*
 * Builds a text display control on primitive 0 and, in configure, labels it and registers it with
 * the processor.
 */
#include "device_server/control_surface/ControlTextDisplay.h"

using tavra::platform::EuConLibrary;

const ControlWrapper::Kind ControlTextDisplay::kind { &EuConLibrary::EuControlTextDisplayConstructorProcessor,
                                                      &EuConLibrary::EuControlTextDisplayGetPrimitiveV21 };

ControlTextDisplay::ControlTextDisplay (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor)
    : ControlWrapper (kind, persistenceId, visibleName, processor),
      display (processor, getHandle(), getPrimitiveQuery(), 0)
{
}

void ControlTextDisplay::configure (int id, int role, const juce::String& text)
{
    // Only the first of the three label texts is used. It is set before registration, so the
    // control joins the processor with its text in place.
    display.setLabels (text, {}, {});
    addToProcessor (id, role);
}
