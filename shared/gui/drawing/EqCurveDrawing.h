#pragma once

#include "shared/gui/drawing/EqCurveAxes.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace shared::ui
{
    /** How the EQ curve and its band handles are drawn. Colours come from the component (and so its
        parents and the look-and-feel); the curve takes the accent colour that its panel sets to the
        output's group colour.
    */
    struct EqCurveDrawing
    {
        enum class Response
        {
            edited,     // zero line, response 2.5 px wide and filled below
            outlined,   // calibrated coefficients or a disabled curve: a brighter, thinner response only
        };

        /** What does not follow the bands: background, labels (when the axes have a margin) and grid. */
        static void drawBackground (juce::Graphics& g, const juce::Component& curve, const EqCurveAxes& axes);

        /** The summed response over the background, and the shade of a disabled curve. */
        static void drawResponse (juce::Graphics& g, const juce::Component& curve, const EqCurveAxes& axes,
                                  const juce::Path& sum, const juce::Path& fill, Response response, bool disabled);

        /** The grid and plot outline. */
        static void drawGrid (juce::Graphics& g, const EqCurveAxes& axes, int height);

        /** The frequency and gain labels in the margin. */
        static void drawLabels (juce::Graphics& g, const EqCurveAxes& axes, int height);

        /** A band handle: the accent disc when selected, always the small disc in the middle. */
        static void drawThumb (juce::Graphics& g, const juce::Component& thumb, bool selected);

        /** The colour of the handle's small disc; its label is drawn in this colour's contrast. */
        static juce::Colour getThumbDiscColour (const juce::Component& thumb, bool selected);

        static constexpr float thumbDiscDiameter = 20.0f;
        static constexpr float responseThickness = 2.5f;
        static constexpr float outlinedThickness = 2.0f;
        static constexpr float fillAlpha = 0.3f;
        static constexpr float disabledShade = 0.5f;
    };
}
