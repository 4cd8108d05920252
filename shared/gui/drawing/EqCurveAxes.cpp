/*
 * Converts between the EQ plot's pixels and its frequencies and gains. forSize() fixes margin and
 * plot size, and the mappings read only those and the constant ranges, so an object has to be made
 * anew when the size changes.
 */
#include "shared/gui/drawing/EqCurveAxes.h"

#include <cmath>

namespace shared::ui
{
    const std::array<int, 28> EqCurveAxes::gridFrequencies { 20, 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600,
                                                             700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000,
                                                             8000, 9000, 10000, 20000 };

    // Left without a label are 70, 90, 600, 700, 900, 7000 and 9000, which stand close to their
    // neighbours on the logarithmic axis.
    const std::array<int, 21> EqCurveAxes::labelledGridPositions { 0, 1, 2, 3, 4, 6, 8, 9, 10, 11, 12, 15, 17, 18, 19, 20,
                                                                   21, 22, 24, 26, 27 };

    const std::array<float, 7> EqCurveAxes::gainLines { -12.0f, -8.0f, -4.0f, 0.0f, 4.0f, 8.0f, 12.0f };

    double EqCurveAxes::logRange() noexcept
    {
        return std::log (highestFrequency / lowestFrequency);
    }

    EqCurveAxes EqCurveAxes::forSize (int width, int height, bool withLabels) noexcept
    {
        EqCurveAxes axes;
        // At 1260 x 400 with labels the margin is 25.2, which leaves a plot of 1209.6 x 349.6.
        axes.margin = withLabels ? juce::jmax (15.0f, (float) width / 50.0f) : 0.0f;
        axes.plotWidth = (float) width - 2.0f * axes.margin;
        axes.plotHeight = (float) height - 2.0f * axes.margin;
        return axes;
    }

    double EqCurveAxes::xOf (double frequency) const noexcept
    {
        // The frequency must be above zero for the logarithm. At 1260 wide with labels, 1000 Hz
        // lies at about x = 708.8.
        return std::log (frequency / lowestFrequency) / logRange() * plotWidth + margin;
    }

    double EqCurveAxes::yOf (double gainDb) const noexcept
    {
        // Gain rises as y falls: 0 dB is halfway down the plot, y = 200 for a height of 400.
        return (topGain - gainDb) * plotHeight / gainSpan + margin;
    }

    double EqCurveAxes::frequencyAt (double x) const noexcept
    {
        return lowestFrequency * std::exp ((x - margin) / plotWidth * logRange());
    }

    double EqCurveAxes::gainAt (double y) const noexcept
    {
        // Needs a plot height other than zero.
        return (y - margin) * -gainSpan / plotHeight + topGain;
    }

    double EqCurveAxes::columnFrequency (int column) const noexcept
    {
        // Columns count from the plot's edge, so the margin is not subtracted as in frequencyAt():
        // column 0 is 18 Hz.
        return lowestFrequency * std::exp ((double) column / plotWidth * logRange());
    }

    juce::String EqCurveAxes::frequencyLabel (int frequency)
    {
        // The division drops any remainder, which suits the grid, where everything from 1000 on is
        // a whole thousand.
        return frequency < 1000 ? juce::String (frequency) : juce::String (frequency / 1000) + "k";
    }
}
