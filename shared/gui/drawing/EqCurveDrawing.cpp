/*
 * Paints the EQ curve in two layers, plus the round thumbs of its bands. drawBackground() fills
 * the whole area before it adds labels and grid, so it has to run before drawResponse(), which
 * puts the response on top. Both take positions from the same EqCurveAxes, which keeps lines,
 * labels and curve aligned. Colours are looked up on the component and, failing that, on its
 * parents.
 */
#include "shared/gui/drawing/EqCurveDrawing.h"

#include "shared/gui/colours/EqColourIds.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/gui/drawing/FontStyles.h"

namespace shared::ui
{
    void EqCurveDrawing::drawBackground (juce::Graphics& g, const juce::Component& curve, const EqCurveAxes& axes)
    {
        const auto height = curve.getHeight();
        const auto background = curve.findColour (eqCurveBackgroundColourId, true);
        g.fillAll (background);

        // A margin of zero is how the axes say that there are no labels.
        if (axes.margin > 0.0f)
        {
            // The scheme's label grey is too faint on either background to be read, and the numbers are small.
            g.setColour (legibleTextColour (curve.findColour (eqGridLabelColourId, true), background, smallTextContrast));
            drawLabels (g, axes, height);
        }

        g.setColour (curve.findColour (eqGridColourId, true));
        drawGrid (g, axes, height);
    }

    void EqCurveDrawing::drawResponse (juce::Graphics& g, const juce::Component& curve, const EqCurveAxes& axes,
                                       const juce::Path& sum, const juce::Path& fill, Response response, bool disabled)
    {
        // A speaker group's colour (set on the curve) may be too dark or light for the scheme's background.
        const auto groupColour = legibleMarkColour (curve.findColour (accentColourId, true), curve.findColour (eqCurveBackgroundColourId, true));

        // A disabled curve is outlined whichever response was asked for, without the zero line or
        // the fill.
        if (response == Response::outlined || disabled)
        {
            g.setColour (groupColour.brighter (0.4f));
            g.strokePath (sum, juce::PathStrokeType (outlinedThickness));
        }
        else
        {
            // One pixel above the grid's own line for 0 dB, so the two lie next to each other.
            const auto zeroY = (float) axes.yOf (0.0) - 1.0f;
            g.setColour (curve.findColour (eqZeroLineColourId, true));
            g.drawLine (axes.margin, zeroY, axes.margin + axes.plotWidth, zeroY, 1.0f);

            g.setColour (groupColour);
            g.strokePath (sum, juce::PathStrokeType (responseThickness));
            g.setColour (groupColour.withAlpha (fillAlpha));
            g.fillPath (fill);
        }

        // Comes last, so that it darkens the background and grid along with the curve.
        if (disabled)
            g.fillAll (juce::Colours::black.withAlpha (disabledShade));
    }

    void EqCurveDrawing::drawGrid (juce::Graphics& g, const EqCurveAxes& axes, int height)
    {
        const auto top = axes.margin, bottom = axes.margin + axes.plotHeight;
        const auto left = axes.margin, right = axes.margin + axes.plotWidth;

        for (auto frequency : EqCurveAxes::gridFrequencies)
        {
            const auto x = (float) axes.xOf (frequency);
            g.drawLine (x, top, x, bottom, 1.0f);
        }

        for (auto gain : EqCurveAxes::gainLines)
        {
            const auto y = (float) axes.yOf (gain);
            g.drawLine (left, y, right, y, 1.0f);
        }

        g.drawRect (axes.getPlotArea(), 1.0f);
        // Half a pixel up from the bottom edge, so that a line of thickness 1 covers exactly the
        // last pixel row.
        const auto lastRow = (float) height - 0.5f;
        g.drawLine (axes.margin, lastRow, axes.plotWidth, lastRow, 1.0f);
    }

    void EqCurveDrawing::drawLabels (juce::Graphics& g, const EqCurveAxes& axes, int height)
    {
        // The numbers are small whatever the margin: SemiBold and no smaller than 11, so that they read at 1x.
        const auto margin = axes.margin;
        // Between the limits the size is 0.6 of the margin: 25.2 gives about 15.1, while the
        // smallest margin, 15, would give 9 and is raised to 11.
        g.setFont (FontStyles::withStyle (juce::jmax (11.0f, juce::jmin (24.0f, 0.6f * margin)), FontStyles::semiBold));

        for (auto position : EqCurveAxes::labelledGridPositions)
        {
            const auto frequency = EqCurveAxes::gridFrequencies[(size_t) position];
            // Two margins wide and centred on the grid line, in the strip below the plot. The
            // outer labels thus reach into the side margins.
            const juce::Rectangle<float> area ((float) axes.xOf (frequency) - margin, (float) height - margin, 2.0f * margin, margin);
            g.drawText (EqCurveAxes::frequencyLabel (frequency), area, juce::Justification::centred, true);
        }

        for (auto gain : EqCurveAxes::gainLines)
        {
            // A square in the left margin, centred on its gain line.
            const juce::Rectangle<float> area (0.0f, (float) axes.yOf (gain) - 0.5f * margin, margin, margin);
            // The gain lines are whole numbers, so the cast loses nothing.
            g.drawText (juce::String ((int) gain), area, juce::Justification::centred, true);
        }
    }

    juce::Colour EqCurveDrawing::getThumbDiscColour (const juce::Component& thumb, bool selected)
    {
        return thumb.findColour (selected ? eqSelectedBandNumberColourId : eqBandNumberColourId, true);
    }

    void EqCurveDrawing::drawThumb (juce::Graphics& g, const juce::Component& thumb, bool selected)
    {
        const auto bounds = thumb.getLocalBounds().toFloat();

        if (selected)
        {
            // The accent ellipse fills the thumb's bounds and the disc is painted over its middle,
            // so a selected thumb shows an accent ring wherever it is larger than the disc.
            g.setColour (thumb.findColour (accentColourId, true));
            g.fillEllipse (bounds);
        }

        g.setColour (getThumbDiscColour (thumb, selected));
        // The disc keeps its diameter whatever the size of the thumb.
        g.fillEllipse (bounds.withSizeKeepingCentre (thumbDiscDiameter, thumbDiscDiameter));
    }
}
