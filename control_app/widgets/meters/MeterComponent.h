#pragma once

#include "control_app/widgets/meters/BaseMeterComponent.h"

/** A bar with its name under it: the meters of the main window's meter bridge, in the scheme's colours
    for the bridge (compactMeter...ColourId).
*/
class MeterComponent : public BaseMeterComponent
{
public:
    MeterComponent (const juce::String& name, int index);

    juce::Label& getLabel() noexcept    { return label; }
    juce::Rectangle<int> getBarBounds() const override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
