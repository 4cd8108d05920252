#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A caption above a knob ("FREQ", "GAIN", ...) that keeps to the knob: whenever the knob moves or is
    resized the caption takes its width, a font 12 % of its height (8 to 26 px) and sits 10 px above its
    top, overlapping the knob's empty corner. It shows and hides with the knob.

        SliderLabel gainLabel { "GainLabel", "GAIN" };
        gainLabel.attachTo (gainSlider);
*/
class SliderLabel : public juce::Label
{
public:
    SliderLabel (const juce::String& name, const juce::String& text);

    /** Attaches above the slider (never to its left); the slider's parent becomes the label's. */
    void attachTo (juce::Slider& slider);

    static constexpr float kerning = 0.12f;
    static constexpr float heightFactor = 0.12f;
    static constexpr float minimumHeight = 8.0f, maximumHeight = 26.0f;
    static constexpr int offsetAbove = 10;

protected:
    void componentMovedOrResized (juce::Component& slider, bool wasMoved, bool wasResized) override;
};
