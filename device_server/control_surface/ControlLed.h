#pragma once

#include "device_server/control_surface/ControlWrapper.h"
#include "device_server/control_surface/ExPrimitiveLed.h"

/** An LED control (primitive 0). */
class ControlLed : public ControlWrapper
{
public:
    ControlLed (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor);

    /** Binds the LED to the parameter, then role, id and into the processor. */
    void setup (int id, int role, const juce::ValueTree& parameter);

    ExPrimitiveLed& getLed() noexcept   { return led; }

    static const Kind kind;

private:
    ExPrimitiveLed led;
};
