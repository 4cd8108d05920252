#pragma once

#include "control_app/widgets/meters/BaseMeterComponent.h"

/** A compact bar with its level as a number above it: the meters of the mixer window's strips. Not
    opaque, buffered to an image.
*/
class MixerWindowMeterComponent : public BaseMeterComponent
{
public:
    MixerWindowMeterComponent (const juce::String& name, int index);

    static const juce::Colour valueTextColour;

    juce::Label& getValueLabel() noexcept    { return valueLabel; }
    juce::Rectangle<int> getBarBounds() const override   { return getMeterArea(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void colourChanged() override;

protected:
    void update() override;

private:
    juce::Label valueLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerWindowMeterComponent)
};
