/*
 * Connects a fader's primitives to parameters: index 0 is the slider, 7 the mute switch and 8 the
 * mute LED. The bind methods create them, and onPrimitive passes a surface event to the one with
 * that index.
 */
#include "device_server/control_surface/ControlFader.h"

using tavra::platform::EuConLibrary;

const ControlWrapper::Kind ControlFader::kind { &EuConLibrary::EuControlFaderConstructorProcessor, &EuConLibrary::EuControlFaderGetPrimitiveV21 };

ControlFader::ControlFader (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor)
    : ControlWrapper (kind, persistenceId, visibleName, processor)
{
}

void ControlFader::bindSlider (const juce::ValueTree& parameter)
{
    // Binding again constructs the new slider before the old one is destroyed, so both exist for a
    // moment.
    slider = std::make_unique<ExPrimitiveSlider> (getProcessor(), getHandle(), getPrimitiveQuery(), 0);
    slider->initialiseWithVT (parameter);
}

void ControlFader::bindMute (const juce::ValueTree& parameter)
{
    muteSwitch = std::make_unique<ExPrimitiveSwitch> (getProcessor(), getHandle(), getPrimitiveQuery(), 7);
    muteSwitch->initialiseWithVT (parameter);
    led = std::make_unique<ExPrimitiveLed> (getProcessor(), getHandle(), getPrimitiveQuery(), 8);
    led->initialiseWithVT (parameter);
}

void ControlFader::onPrimitive (int primitiveIndex)
{
    // The indices must match those used in the bind methods; an event for a primitive not yet
    // bound is ignored.
    if (primitiveIndex == 0 && slider != nullptr)
        slider->readSurfaceValue();
    else if (primitiveIndex == 7 && muteSwitch != nullptr)
        muteSwitch->readSurfaceValue();
}
