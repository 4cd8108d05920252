#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tavra::test::gallery
{
    /** The contrast of every text and mark a component and its children draw, found in the drawing itself:
        the component is painted as a window paints it on a display of scale 1, through a
        WatchingGraphicsContext, and each operation is judged by the pixels it changed.

        - A text is a run of glyphs that one component draws one after another in one font and fill.
        - A mark is any other fill thicker than a hairline and thinner than a surface: the value arc of a
          knob, a thumb, a curve, a radio dot, a scroll bar's thumb, an arrow. Dividers, outlines and ticks
          (two pixels wide or less) and surfaces (panels, boxes, button bodies, meter bars) are not marks;
          tracks and edges in the colours that draw them (the empty part of a meter, fader or scroll bar)
          are measured as dim.

        A text's contrast is the highest between a pixel it changed and the same pixel before it: what a
        screenshot shows, so that a text too thin to reach its colour on the display counts as the grey
        it shows as. A mark's is the contrast a quarter of its pixels reach, each against what was under
        it, so that a mark lost on its panel does not pass for the few ticks it crosses. What is dim by design (isDimByDesign) is measured and held to no limit.

            for (const auto& found : DrawnContrast::measure (window))
                std::cout << found.description << " " << found.contrast << "\n";
    */
    struct DrawnContrast
    {
        enum class Kind { text, mark, dim };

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

        /** ... and shapes as thin as this or thinner hairlines: dividers, outlines and ticks. */
        static constexpr double thinnestMark = 2.25;
    };
}
