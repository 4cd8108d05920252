#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The text form of a band's coefficient set, as the room-correction models keep it in the band's
    coefficient parameters ("coef44_1" ... "coef96"): a JSON array of numbers on one line, elements
    separated by ", " (a biquad as b0, b1, b2, a1, a2 with a1 and a2 as in the transfer function).
*/
class CoefficientText
{
public:
    /** Every number at full double precision (the shortest text that reads back as the same double):
        how the host writes the sets it computes. A non-finite number is written as 0, which keeps
        the text valid JSON.
    */
    static juce::String fromNumbers (const std::vector<double>& numbers);

    /** The same for the var array that writeBiquadCoefficients fills. */
    static juce::String fromNumbers (const juce::var& array);

    /** Every number rounded to at most 16 decimal places: how sets read back from a device are written. */
    static juce::String fromReadBackNumbers (const std::vector<double>& numbers);

    /** The numbers of a text, or nothing when the text is empty or not a JSON array. Elements that are
        not numbers count as 0.
    */
    static std::optional<std::vector<double>> parse (const juce::String& text);
};
