#pragma once

#include <juce_graphics/juce_graphics.h>

// Whether text can be read on its background, by the WCAG 2 contrast ratio: from 1 (none) to 21 (black
// on white). Where a scheme's colour would leave enabled text below legibleContrast as a screen shows it,
// components draw it in legibleTextColour instead.
namespace shared::ui
{
    /** Text at this contrast or more against its background can be read. */
    inline constexpr double legibleContrast = 4.5;

    /** The contrast a text colour is chosen at: on a display of scale 1 the edges of glyphs show less than
        their colour, so a text chosen at exactly legibleContrast reads below it on the screen.
    */
    inline constexpr double chosenTextContrast = 5.5;

    /** The same for small text (numbers on scales and meters, captions under 14 px), whose strokes are
        thinner than a pixel and show only part of their colour.
    */
    inline constexpr double smallTextContrast = 9.0;

    /** Text below this height is small. */
    inline constexpr float smallTextHeight = 14.0f;

    /** A mark or icon without text (a lamp, a curve, a value arc) can be made out at this contrast, ... */
    inline constexpr double visibleMarkContrast = 3.0;

    /** ... and its colour is chosen a little above it, for the edges a screen smooths. */
    inline constexpr double chosenMarkContrast = 3.3;

    /** WCAG 2 contrast ratio of two opaque colours (alpha is not looked at). */
    double contrastRatio (juce::Colour a, juce::Colour b);

    /** The text colour, or the nearest colour towards black or white (whichever the background lets
        stand out more) that reads at the contrast given: a grey stays grey and a red stays red, only
        darker or lighter where the background would hide it.
    */
    juce::Colour legibleTextColour (juce::Colour text, juce::Colour background, double minimumContrast = chosenTextContrast);

    /** The mark's colour, or the nearest towards black or white that the background lets stand out at
        chosenMarkContrast: a green lamp stays green, only darker on a light panel.
    */
    juce::Colour legibleMarkColour (juce::Colour mark, juce::Colour background);

    /** The contrast to choose a text of this font's height at: smallTextContrast below smallTextHeight. */
    double textContrastFor (const juce::Font& font);
}
