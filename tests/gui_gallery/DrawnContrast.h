#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tavra::test::gallery
{
    /** The contrast of every text and mark a component and its children draw, found in the drawing itself:
        the component is painted as a window paints it on a display of scale 1, through a
        WatchingGraphicsContext, and each operation is judged by the pixels it changed.

        - A text is a run of glyphs that one component draws one after another in one font and fill.
        - A mark is any other fill thinner than a surface: the value arc of a knob, a thumb, a curve, a radio
          dot, a scroll bar's thumb, an arrow, and hairlines too: ticks, rings, separators, scale lines.
          Surfaces (panels, boxes, button bodies, meter bars) are not marks.
        - A glyph drawn as a picture (a room output's wave) is a mark too: a picture that changes at most half
          of its pixels, measured by those; a picture that changes more is a surface.
        - A mark that only decorates, and is not needed to tell the control or its state (as WCAG 1.4.11
          has it), is exempt by a named rule (Exemption), found by the colour it is drawn in: it is measured
          and reported with its rule's name, and held to no limit.

        A text's contrast is the highest between a pixel it changed and the same pixel before it: what a
        screenshot shows, so that a text too thin to reach its colour on the display counts as the grey
        it shows as. A mark's is the contrast a quarter of its pixels reach, each against what was under
        it, so that a mark lost on its panel does not pass for the few ticks it crosses. What is dim by design (isDimByDesign) is measured and held to no limit.

            for (const auto& found : DrawnContrast::measure (window))
                std::cout << found.description << " " << found.contrast << "\n";
    */
    struct DrawnContrast
    {
        enum class Kind { text, mark, dim, exempt };

        /** The rules that exempt a mark that only decorates:
            - track: the empty part of a meter, fader or scroll bar, drawn in its track colour: it shows where
              the value can go; the bar, thumb or level that shows the value is a mark;
            - divider: outlines, edges and lines between parts, drawn in the outline or mixer-line colour: the
              parts they part are told by their own texts and marks;
            - grid: the EQ curve's grid lines: the scale's numbers say what they mark;
            - cut-out: a shape drawn in the window's own colour: a gap cut into another, not a mark of its own.
        */
        enum class Exemption { track, divider, grid, cutOut };
        static constexpr Exemption everyExemption[] { Exemption::track, Exemption::divider, Exemption::grid, Exemption::cutOut };
        static juce::String nameOf (Exemption);

        struct Finding
        {
            Kind kind;
            juce::String description;   // what and whose: "text '-5' of juce::Slider 'Vol'"
            double contrast;            // the lowest of the operations described so
        };

        /** Each text and mark once, by its description, with the lowest contrast it was drawn at. */
        static std::vector<Finding> measure (juce::Component& component);

        /** What is drawn dim on purpose, measured but held to no limit: a disabled component, a button held
            down (that look shows only while pressed), and the mixer's eye of a hidden channel group.
        */
        static bool isDimByDesign (const juce::Component& component);

        /** Shapes at most this thick (twice their area over their outline's length) are marks, ... */
        static constexpr double thickestMark = 12.0;

        /** ... filled rectangles only up to this: thicker ones are boxes and backgrounds, ... */
        static constexpr double thickestLine = 6.5;

        /** ... shapes close to a disc only up to it too: thicker ones are button bodies, ... */
        static constexpr double leastElongation = 1.3;

        /** ... and shapes as thin as this or thinner hairlines (dividers, outlines and ticks): marks too, and
            lines that the marks drawn over them are measured without.
        */
        static constexpr double thinnestMark = 2.25;
    };
}
