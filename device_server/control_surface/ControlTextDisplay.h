#pragma once

#include "device_server/control_surface/ControlWrapper.h"
#include "device_server/control_surface/ExPrimitiveTextDisplay.h"

/** A text display control (primitive 0). */
class ControlTextDisplay : public ControlWrapper
{
public:
    ControlTextDisplay (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor);

    /** Shows the text as the display's label, then role, id and into the processor. */
    void configure (int id, int role, const juce::String& text);

    ExPrimitiveTextDisplay& getDisplay() noexcept   { return display; }

    static const Kind kind;

private:
    ExPrimitiveTextDisplay display;
};
