#pragma once

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskLookAndFeel.h"

#include <array>
#include <optional>
#include <vector>

namespace shared::ui
{
    /** How TeskLookAndFeel draws sliders: rotary knobs (every rotary style) and vertical faders
        (LinearBarVertical); other linear styles draw nothing. The static parts (a knob's ticks and disc,
        a fader's dB scale, the listening-position badge) are rendered into images here and kept by the
        look-and-feel's render cache; the rest is drawn live on every paint.

        The geometry is given as plain functions so that it can be checked by its numbers.
    */
    struct SliderDrawing
    {
        //==============================================================================
        // Knob geometry
        /** Where the parts of a knob go in the area the framework gives (x, y, width, height). */
        struct RotaryLayout
        {
            juce::Rectangle<float> inner;   // the area less 5 on every side
            float labelFontHeight = 0;      // the min and max captions
            float unitsFontHeight = 0;      // the units caption
            float bandHeight = 0;           // the captions' band below the knob, reserved even when empty
            juce::Rectangle<float> knob;    // the knob's square

            juce::Rectangle<int> band;      // the captions' band (its width is the knob's)
            juce::Rectangle<int> minBox, maxBox, unitsBox;
        };

        static RotaryLayout rotaryLayout (int x, int y, int width, int height);
        static juce::Rectangle<float> rotaryKnobBounds (int x, int y, int width, int height);

        /** The value arc's thickness on a knob of that radius. */
        static float arcThickness (float knobRadius, KnobStyle style);

        /** The value arc's start and end angles for the value's angle theta, or nothing when the arc is
            not drawn: a range of no width, or an arc mode that measures against a range ending at 0.
        */
        static std::optional<std::pair<float, float>> valueArcAngles (KnobArcMode mode, float theta, float startAngle,
                                                                      double value, double rangeStart, double rangeEnd);

        /** Where a slider of that size has its value box: inside the knob. */
        static juce::Rectangle<int> valueBoxBounds (int width, int height);

        //==============================================================================
        // Fader geometry
        static constexpr int thumbRadius = 14;

        /** One mark of the fader's dB scale. Only the -5 mark carries a minus sign. */
        struct FaderMark
        {
            double decibels;
            const char* label;      // UTF-8
            bool onlyOnTallFaders;
        };

        static const std::array<FaderMark, 10>& faderScaleTable();

        /** Taller than 250 pixels at the scale (the scaled height is truncated first). */
        static bool isTallFader (float height, float scale = 1.0f);

        /** The table's indices of the marks a fader of that height shows. */
        static std::vector<int> faderScaleMarks (float height, float scale = 1.0f);

        /** The same for a fader known to be tall or not. */
        static std::vector<int> marksShown (bool tallFader);

        /** The centre of the thumb for the framework's slider position: it travels between 14 and height - 14. */
        static float faderThumbCentre (float sliderPos, float height);

        static juce::Rectangle<float> faderThumbBounds (float width, float thumbCentre);

        //==============================================================================
        // Drawing
        /** Whether a knob lights up: the mouse over its value box or down on it, or over or dragging the slider. */
        static bool isHighlighted (juce::Slider& slider);

        /** A knob: its background and captions from the look-and-feel's render cache, the rest live. */
        static void drawRotary (juce::Graphics& g, TeskLookAndFeel& lookAndFeel, int x, int y, int width, int height,
                                float sliderPos, float startAngle, float endAngle, juce::Slider& slider);

        /** A LinearBarVertical fader: its dB scale and thumb from the look-and-feel's render cache, the rest live. */
        static void drawLinear (juce::Graphics& g, TeskLookAndFeel& lookAndFeel, int x, int y, int width, int height,
                                float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                juce::Slider& slider);

        /** A vertical fader's track, split at the position; nothing for horizontal styles. */
        static void drawLinearBackground (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, int x, int y, int width,
                                          int height, float sliderPos, juce::Slider::SliderStyle style, juce::Slider& slider);

        /** A knob's caption property ("minLabel", "maxLabel" or "unitsLabel"); empty when it has none. */
        static juce::String captionText (const juce::Slider& slider, const char* property);

        /** The colour of a knob's captions: its own colour id for white-tick knobs and one for the others. */
        static juce::Colour captionColour (juce::Slider& slider, KnobStyle style);

        /** The range and units captions in the band below the knob; nothing when the slider has none. */
        static void renderCaptions (juce::Graphics& g, const RotaryLayout& layout, const juce::Slider& slider, juce::Colour colour);

        /** Sets the colours, style, font and editing of a new value box for the slider. */
        static void setUpValueBox (juce::Label& box, juce::Slider& slider);

        static juce::Slider::SliderLayout getLayout (juce::Slider& slider);

        //==============================================================================
        // The images the render cache keeps, rendered at the given scale into a transparent image.
        /** The scale images are rendered at: one of 0 or less (or none at all) counts as 1. */
        static float usableScale (float scale);

        /** The fill colour a knob's disc has: the slider's background, darker for white-tick knobs. */
        static juce::Colour knobFillColour (juce::Slider& slider, KnobStyle style);

        /** Ticks and disc in the scaled knob square; highlighted contrasts both. */
        static void renderRotaryBackground (juce::Graphics& g, juce::Rectangle<float> scaledKnob, float startAngle,
                                            float endAngle, KnobStyle style, float scale, juce::Colour tickColour,
                                            juce::Colour fill, bool highlighted);

        /** The dB scale of a fader whose scaled size is width x height, its labels in the text colour. */
        static void renderFaderScale (juce::Graphics& g, juce::Slider& slider, int scaledWidth, int scaledHeight, float scale,
                                      juce::Colour textColour);

        /** A fader's thumb in the scaled bounds: a rounded rectangle in the colour. */
        static void renderFaderThumb (juce::Graphics& g, juce::Rectangle<float> scaledThumb, float scale, juce::Colour colour);

        /** The listening-position badge of a scaled size: a head with a forward notch over "USER". */
        static void renderUserIcon (juce::Graphics& g, float scaledWidth, float scaledHeight, float scale, bool lightScheme);

        /** How far down the badge of that scaled size draws: its caption can reach below the size. */
        static float getUserIconBottom (float scaledWidth, float scaledHeight, float scale);
    };
}
