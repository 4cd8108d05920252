/*
 * Computes a caption's font and bounds from its slider's bounds on each move or resize, which
 * reach it once attachTo() has tied it to the slider.
 */
#include "control_app/widgets/SliderLabel.h"

SliderLabel::SliderLabel (const juce::String& name, const juce::String& text)
    : juce::Label (name, text)
{
}

void SliderLabel::attachTo (juce::Slider& slider)
{
    attachToComponent (&slider, false);
}

void SliderLabel::componentMovedOrResized (juce::Component& slider, bool, bool)
{
    // A knob 100 px high gives 12 px; one of 50 px would give 6 and is raised to 8, one of 300 px
    // would give 36 and is cut to 26.
    const auto height = juce::jlimit (minimumHeight, maximumHeight, heightFactor * (float) slider.getHeight());
    const auto font = getLookAndFeel().getLabelFont (*this).withExtraKerningFactor (kerning).withHeight (height);
    setFont (font);
    setBounds (slider.getX(), slider.getY() - offsetAbove, slider.getWidth(), juce::roundToInt (font.getHeight()));
}
