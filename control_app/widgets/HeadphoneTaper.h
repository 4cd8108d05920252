#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The volume curve of a headphone output's slider.

    The headphone amplifier is driven by 101 codes (0, 4, 8, ... 205 in steps of 4.1 rounded half up, then
    206 ... 255 in steps of 1): the slider's position is the fourth power of code / 255, so the lower half
    of the range is spread wide and the loud end moves in small steps. A value maps to a code by its whole
    percent of the range; a position maps back to the first code at or above it, as a whole percent of the
    range. Over a range of -100..0 dB each percent is one dB and both directions agree.

        slider.setNormalisableRange (HeadphoneTaper (-100.0, 0.0).makeNormalisableRange());

    An empty or reversed range maps everything to its start and to position 0.
*/
class HeadphoneTaper
{
public:
    static constexpr int numSteps = 100;

    HeadphoneTaper (double rangeStart, double rangeEnd) noexcept;

    /** The amplifier code of step 0..numSteps. */
    static int codeAt (int step) noexcept;

    /** The slider position 0..1 of a value (clamped into the range). */
    double valueToPosition (double value) const noexcept;

    /** The value at a slider position 0..1 (clamped): always a whole step of the range. */
    double positionToValue (double position) const noexcept;

    /** A slider range over the same start and end that maps both ways through this curve, without snapping. */
    juce::NormalisableRange<double> makeNormalisableRange() const;

private:
    bool isEmpty() const noexcept { return ! (end > start); }

    double start, end;
};
