#pragma once

#include <juce_graphics/juce_graphics.h>

// Whether text can be read on its background, by the WCAG 2 contrast ratio: from 1 (none) to 21 (black
// on white). Where a scheme's colour would leave enabled text below legibleContrast, components draw
// it in legibleTextColour instead.
namespace shared::ui
{
    /** Text at this contrast or more against its background can be read. */
    inline constexpr double legibleContrast = 4.5;

    /** WCAG 2 contrast ratio of two opaque colours (alpha is not looked at). */
    double contrastRatio (juce::Colour a, juce::Colour b);

    /** The text colour, or the nearest colour towards black or white (whichever the background lets
        stand out more) that reads at the contrast given: a grey stays grey and a red stays red, only
        darker or lighter where the background would hide it.
    */
    juce::Colour legibleTextColour (juce::Colour text, juce::Colour background, double minimumContrast = legibleContrast);
}
