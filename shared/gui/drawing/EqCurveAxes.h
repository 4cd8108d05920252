#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace shared::ui
{
    /** The EQ curve's axes: a logarithmic frequency axis from 18 Hz to 22 kHz across the plot's width and a
        linear gain axis from +16 dB at the top to -16 dB at the bottom, inside a margin that holds the
        labels (none without labels). Maps both ways between frequency or gain and pixels.

            const auto axes = EqCurveAxes::forSize (1260, 400, true);
            path.lineTo ((float) axes.xOf (1000.0), (float) axes.yOf (gainDb));
    */
    struct EqCurveAxes
    {
        static constexpr double lowestFrequency = 18.0;
        static constexpr double highestFrequency = 22000.0;
        static constexpr double topGain = 16.0;
        static constexpr double bottomGain = -16.0;
        static constexpr double gainSpan = topGain - bottomGain;

        /** ln (22000 / 18) */
        static double logRange() noexcept;

        /** Margin max (15, width / 50) with labels, 0 without; the plot is what is left inside it. */
        static EqCurveAxes forSize (int width, int height, bool withLabels) noexcept;

        double xOf (double frequency) const noexcept;
        double yOf (double gainDb) const noexcept;

        /** The inverses: the frequency at x (not rounded) and the gain at y. */
        double frequencyAt (double x) const noexcept;
        double gainAt (double y) const noexcept;

        /** One response value per whole pixel column of the plot. */
        int numColumns() const noexcept   { return plotWidth > 0.0f ? (int) plotWidth : 0; }

        /** The frequency that pixel column i (from the plot's left edge) stands for. */
        double columnFrequency (int column) const noexcept;

        juce::Rectangle<float> getPlotArea() const noexcept   { return { margin, margin, plotWidth, plotHeight }; }

        // The grid's frequencies, the ones labelled (indexes into them) and the gain lines.
        static const std::array<int, 28> gridFrequencies;
        static const std::array<int, 21> labelledGridPositions;
        static const std::array<float, 7> gainLines;

        /** "20" .. "800" below 1 kHz, "1k" .. "20k" from there on. */
        static juce::String frequencyLabel (int frequency);

        float margin = 0.0f;
        float plotWidth = 0.0f;
        float plotHeight = 0.0f;
    };
}
