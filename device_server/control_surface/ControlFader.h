#pragma once

#include "device_server/control_surface/ControlWrapper.h"
#include "device_server/control_surface/ExPrimitiveLed.h"
#include "device_server/control_surface/ExPrimitiveSlider.h"
#include "device_server/control_surface/ExPrimitiveSwitch.h"

/** A fader: its slider (primitive 0) and its mute switch (7) with the switch's LED (8), each bound by the owner. */
class ControlFader : public ControlWrapper
{
public:
    ControlFader (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor);

    void bindSlider (const juce::ValueTree& parameter);

    /** The mute switch and its LED, both bound to the parameter. */
    void bindMute (const juce::ValueTree& parameter);

    /** A surface event: primitive 0 reads the slider, 7 the switch; others are ignored. */
    void onPrimitive (int primitiveIndex);

    ExPrimitiveSlider* getSlider() const noexcept   { return slider.get(); }
    ExPrimitiveSwitch* getSwitch() const noexcept   { return muteSwitch.get(); }
    ExPrimitiveLed* getLed() const noexcept         { return led.get(); }

    static const Kind kind;

private:
    std::unique_ptr<ExPrimitiveSlider> slider;
    std::unique_ptr<ExPrimitiveSwitch> muteSwitch;
    std::unique_ptr<ExPrimitiveLed> led;
};
