/*
 * Lays out and paints rotary knobs, vertical faders, their value boxes and the user badge. The
 * draw methods run for a live slider: they pass the background, the scale and the fader thumb to
 * the look-and-feel's render cache and paint the value arc, the pointer and the thumb's centre
 * line directly. The render methods paint single parts in scaled pixels, from sizes already
 * multiplied by the scale they are given. Geometry sits in small functions without state, shared
 * by the painting code, so a change to one of them moves all that relies on it.
 */
#include "shared/gui/drawing/SliderDrawing.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskLookAndFeelRenderCache.h"
#include "shared/gui/colours/FaderColourIds.h"
#include "shared/gui/colours/SliderColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/gui/drawing/FontStyles.h"

#include <cmath>

namespace shared::ui
{
    namespace
    {
        // On the dial a full turn points up, just as 0 does, so this is the angle of the top for a
        // knob whose range runs through it, say from 1.2 pi to 2.8 pi.
        constexpr auto twoPi = juce::MathConstants<float>::twoPi;

        // Fixed colours of the drawing, the same in both schemes.
        const juce::Colour faderScaleColour { 0xff757575 }; // the lines; the labels have a colour id
        const juce::Colour lightBadgeColour { 0xff575756 }; // white would vanish on the light room

        constexpr float highlightContrast = 0.15f;

        /** The point at radius on the angle, with 0 pointing up and angles growing clockwise. */
        juce::Point<float> onDial (juce::Point<float> centre, float radius, float angle)
        {
            return centre.getPointOnCircumference (radius, angle);
        }

        bool isVerticalStyle (juce::Slider::SliderStyle style)
        {
            return style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
                || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
        }

        bool isBarStyle (juce::Slider::SliderStyle style)
        {
            return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
        }
    }

    // Splits the area into a square knob and a caption band below it. For 100 x 100 at the origin
    // the inner area is 90 x 90 at (5, 5), the fonts are 8 and 10 high and the band 13; the knob
    // gets 90 - 8 = 82 at (9, 5), and the band starts at y 82. The two overlap by 5 on purpose of
    // the formula: the knob gives up 5 less than the band's height. Sizes too small for the margin
    // give an empty knob, not a negative one.
    SliderDrawing::RotaryLayout SliderDrawing::rotaryLayout (int x, int y, int width, int height)
    {
        RotaryLayout l;
        const auto w = (float) width;
        const auto h = (float) height;
        l.inner = { (float) x + 5.0f, (float) y + 5.0f, juce::jmax (0.0f, w - 10.0f), juce::jmax (0.0f, h - 10.0f) };

        l.labelFontHeight = juce::jlimit (7.0f, 20.0f, 0.08f * h);
        l.unitsFontHeight = juce::jlimit (9.0f, 24.0f, 0.1f * h);
        l.bandHeight = l.unitsFontHeight + l.labelFontHeight - 5.0f;

        const auto innerW = l.inner.getWidth();
        const auto innerH = l.inner.getHeight();
        const auto available = juce::jmax (0.0f, innerH - (l.bandHeight - 5.0f));
        const auto side = juce::jmin (available, innerW);
        l.knob = { l.inner.getX() + (innerW - side) / 2.0f, l.inner.getY() + (available - side) / 2.0f, side, side };

        // The band sits at the bottom of the inner area, or is centred on it when the area is lower than the band.
        const auto fitted = juce::jmin (innerH, l.bandHeight);
        const auto bandTop = l.inner.getY() + innerH - fitted + (fitted - l.bandHeight) / 2.0f;
        l.band = { juce::roundToInt (l.knob.getX()), juce::roundToInt (bandTop), juce::roundToInt (side), juce::roundToInt (l.bandHeight) };

        // The two range captions take the left and right end of the band, each 0.375 of the knob's
        // side: 31 of 82 in the example, at x 9 and x 60. The units caption may use the whole
        // band.
        const auto minWidth = juce::roundToInt (0.375f * side);
        const auto maxWidth = juce::roundToInt (juce::jmin (0.625f * side, (float) minWidth));
        l.minBox = l.band.withWidth (minWidth);
        l.maxBox = l.band.withX (juce::roundToInt (l.knob.getRight()) - maxWidth).withWidth (maxWidth);
        l.unitsBox = l.band;
        return l;
    }

    // The layout's label height can fall to 7, but the text is drawn no lower than 9. The band
    // keeps the height computed from the layout's own value.
    float SliderDrawing::rangeCaptionFontHeight (const RotaryLayout& layout)
    {
        constexpr float leastReadableHeight = 9.0f;
        return juce::jmax (layout.labelFontHeight, leastReadableHeight);
    }

    juce::Rectangle<float> SliderDrawing::rotaryKnobBounds (int x, int y, int width, int height)
    {
        return rotaryLayout (x, y, width, height).knob;
    }

    // 12 % of the radius within limits: a radius of 41 gives 4.92, raised to 5 for the gradient
    // arc and to 5.8 otherwise; 60 gives 7.2, and from 75 on it stays at 9.
    float SliderDrawing::arcThickness (float knobRadius, KnobStyle style)
    {
        const auto minimum = style == KnobStyle::gradientArc ? 5.0f : 5.8f;
        return juce::jlimit (minimum, 9.0f, 0.12f * knobRadius);
    }

    // Returns the start and end angle of the value arc, or none when there is nothing to draw. The
    // comparison is written as a negation so that a range with a NaN end is refused as well.
    std::optional<std::pair<float, float>> SliderDrawing::valueArcAngles (KnobArcMode mode, float theta, float startAngle,
                                                                          double value, double rangeStart, double rangeEnd)
    {
        // An empty range has no position to show; the modes that measure against the end have none when it is 0.
        if (! (rangeEnd > rangeStart) || ! std::isfinite (theta))
            return std::nullopt;

        switch (mode)
        {
            case KnobArcMode::fromTop:
            {
                if (rangeEnd == 0.0)
                    return std::nullopt;

                // For a range from -12 to 12 on a dial from 1.2 pi to 2.8 pi, -6 gives the arc 1.6
                // pi to 2 pi and +6 gives 2 pi to 2.4 pi. Swapping the ends keeps the smaller
                // angle first on both sides.
                if (value / rangeEnd < 0.0)
                    return std::pair { theta, twoPi };

                return std::pair { twoPi, theta };
            }

            case KnobArcMode::narrowing:
            {
                if (rangeEnd == 0.0)
                    return std::nullopt;

                // The arc is symmetric about the top and shrinks as the value rises. With a range
                // from 0 to 10 and a start of 1.2 pi, value 0 gives 0.8 pi to each side, 5 gives
                // 0.4 pi and 10 gives nothing. Adding rangeStart / rangeEnd makes the arc full at
                // the start of a range that does not begin at 0.
                const auto half = (float) (std::abs (twoPi - startAngle) * (rangeStart / rangeEnd + 1.0 - value / rangeEnd));

                // Dividing by an end very close to 0 can overflow, which must not reach the path.
                if (! std::isfinite (half))
                    return std::nullopt;

                return std::pair { -half, half };
            }

            case KnobArcMode::fromStart:
            // An unknown mode is drawn like this one.
            default:
                return std::pair { startAngle, theta };
        }
    }

    // The size follows from the height alone; the width only centres the box. For 100 x 100 the
    // box is 80 x 40 at (10, 24), above the middle because 12 % of the height is left out at the
    // bottom.
    juce::Rectangle<int> SliderDrawing::valueBoxBounds (int width, int height)
    {
        // Integer arithmetic throughout, as the framework lays out.
        const auto side = height * 8 / 10;
        const auto top = (juce::jmax (0, height - height * 12 / 100) - side / 2) / 2;
        return { (width - side) / 2, top, side, side / 2 };
    }

    //==============================================================================
    float SliderDrawing::usableScale (float scale)
    {
        return std::isfinite (scale) && scale > 0.0f ? scale : 1.0f;
    }

    // Marks are passed around as indices into this table, and renderFaderScale draws its last
    // entry in a larger font, so the infinity sign has to stay at the end.
    const std::array<SliderDrawing::FaderMark, 10>& SliderDrawing::faderScaleTable()
    {
        static const std::array<FaderMark, 10> marks { {
            { 6.0, "+6", false },
            { 0.0, "0", false },
            { -5.0, "-5", false },
            { -10.0, "10", true },
            { -15.0, "15", false },
            { -20.0, "20", true },
            { -30.0, "30", false },
            { -40.0, "40", true },
            { -50.0, "50", true },
            { -127.0, "\xe2\x88\x9e", false }, // infinity
        } };

        return marks;
    }

    // Tall means more than 250 unscaled pixels, compared in whole scaled ones: at scale 1, 250.6
    // is cut to 250 and is not tall, 251 is. renderFaderScale makes the same comparison with its
    // integer height. The limit before the cast matters because converting a float outside the int
    // range is undefined.
    bool SliderDrawing::isTallFader (float height, float scale)
    {
        const auto s = usableScale (scale);
        const auto scaled = s * height;
        return std::isfinite (scaled) && (float) (int) juce::jlimit (-1.0e9f, 1.0e9f, scaled) > 250.0f * s;
    }

    std::vector<int> SliderDrawing::faderScaleMarks (float height, float scale)
    {
        return marksShown (isTallFader (height, scale));
    }

    // A tall fader shows all ten marks, a lower one the six that are not reserved for tall faders.
    std::vector<int> SliderDrawing::marksShown (bool tall)
    {
        std::vector<int> shown;
        const auto& table = faderScaleTable();

        for (int i = 0; i < (int) table.size(); ++i)
            if (tall || ! table[(size_t) i].onlyOnTallFaders)
                shown.push_back (i);

        return shown;
    }

    // Squeezes the slider position, 0 to height, into the part of the height where the whole thumb
    // fits: 0 gives the radius, the full height gives height minus radius, and the middle stays in
    // the middle. Without a usable height or position the thumb rests at the top.
    float SliderDrawing::faderThumbCentre (float sliderPos, float height)
    {
        const auto radius = (float) thumbRadius;

        if (! (height > 0.0f) || ! std::isfinite (sliderPos))
            return radius;

        return sliderPos / height * (height - 2.0f * radius) + radius;
    }

    // A thumb is 35 wide and centred: on a fader 60 wide it runs from 12.5 to 47.5.
    // renderFaderScale ends its label column 17.5 left of the middle, at the thumb's left edge.
    juce::Rectangle<float> SliderDrawing::faderThumbBounds (float width, float thumbCentre)
    {
        return { width / 2.0f - 17.5f, thumbCentre - (float) thumbRadius, 35.0f, 2.0f * (float) thumbRadius };
    }

    //==============================================================================
    bool SliderDrawing::isHighlighted (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                if (box->isMouseOver() || box->isMouseButtonDown())
                    return true;

        return slider.isMouseOverOrDragging();
    }

    // Paints in layers: the background from the cache, then the value arc, then the pointer on
    // top. A disabled knob has no arc.
    void SliderDrawing::drawRotary (juce::Graphics& g, TeskLookAndFeel& lookAndFeel, int x, int y, int width, int height,
                                    float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
    {
        const auto highlighted = isHighlighted (slider);
        const auto style = getStyle (slider);
        const auto layout = rotaryLayout (x, y, width, height);

        lookAndFeel.getRenderCache().drawRotaryBackground (g, layout, startAngle, endAngle, slider, style, highlighted);

        if (layout.knob.isEmpty())
            return;

        // An empty range gives no position: such a knob stands still at its start.
        const auto position = std::isfinite (sliderPos) ? sliderPos : 0.0f;
        // The position, 0 to 1, is spread evenly over the dial: 0.5 between 1.2 pi and 2.8 pi
        // points straight up.
        const auto theta = startAngle + position * (endAngle - startAngle);
        const auto radius = layout.knob.getWidth() / 2.0f;
        const auto centre = layout.knob.getCentre();
        const auto thickness = arcThickness (radius, style);
        const auto enabled = slider.isEnabled();

        if (enabled)
        {
            const auto range = slider.getRange();

            if (const auto angles = valueArcAngles (getArcMode (slider), theta, startAngle, slider.getValue(),
                                                    range.getStart(), range.getEnd()))
            {
                // A stroke spreads to both sides of its path, so the path lies half a thickness
                // inside and the arc's outer edge meets the knob's edge.
                const auto arcRadius = radius - thickness / 2.0f;
                juce::Path arc;
                arc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, angles->first, angles->second, true);

                if (style == KnobStyle::gradientArc)
                {
                    const auto arcInner = slider.findColour (gradientArcInnerColourId), arcOuter = slider.findColour (gradientArcOuterColourId);
                    const auto inner = highlighted ? arcInner.contrasting (highlightContrast) : arcInner;
                    const auto outer = highlighted ? arcOuter.contrasting (highlightContrast) : arcOuter;
                    // The gradient is radial around the middle of the left edge, so the colour
                    // changes from left to right across the knob.
                    g.setGradientFill (juce::ColourGradient (inner, 0.0f, (float) height / 2.0f,
                                                             outer, (float) width, (float) height / 2.0f, true));
                }
                else
                {
                    // This arc keeps its colour under the mouse; only the gradient's colours are
                    // changed by the highlight.
                    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
                }

                // Butt ends stop the arc exactly at its angles. Round ones would run on by half
                // the thickness and show too high a value.
                g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
            }
        }

        // The pointer shows the value even on a disabled knob.
        const auto thumb = slider.findColour (juce::Slider::thumbColourId);
        g.setColour (highlighted && enabled ? thumb.contrasting (highlightContrast) : thumb);

        if (style == KnobStyle::gradientArc)
        {
            // The wedge crosses the arc and reaches a little into the disc: a radius of 60 has an
            // arc 7.2 thick and an inner radius of 60 - 7.2 - 3 = 49.8.
            const auto innerRadius = radius - thickness - (float) (int) (thickness / 2.0f);
            juce::Path wedge;
            wedge.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, theta - 0.05f, theta + 0.05f, true);
            // Runs backwards and continues the first arc, so both form one closed outline 0.1
            // radians wide.
            wedge.addCentredArc (centre.x, centre.y, innerRadius, innerRadius, 0.0f, theta + 0.05f, theta - 0.05f, false);
            wedge.closeSubPath();
            g.fillPath (wedge);
        }
        else
        {
            juce::Path pointer;
            pointer.startNewSubPath (onDial (centre, radius - thickness - 1.5f, theta));
            pointer.lineTo (onDial (centre, radius - thickness - 9.0f, theta));
            pointer.closeSubPath();
            g.strokePath (pointer, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
        }
    }

    // A property that was not set reads as an empty string, and renderCaptions takes that as no
    // caption.
    juce::String SliderDrawing::captionText (const juce::Slider& slider, const char* property)
    {
        return slider.getProperties()[juce::Identifier (property)].toString();
    }

    juce::Colour SliderDrawing::captionColour (juce::Slider& slider, KnobStyle style)
    {
        return slider.findColour (style == KnobStyle::whiteTicks ? whiteTickKnobCaptionColourId : knobCaptionColourId);
    }

    // The range captions sit at the top of the band and the units at its bottom, all in one
    // colour. The final scale of 1 forbids squeezing the letters to make a text fit.
    void SliderDrawing::renderCaptions (juce::Graphics& g, const RotaryLayout& layout, const juce::Slider& slider, juce::Colour colour)
    {
        const auto minText = captionText (slider, ComponentProperties::minLabel);
        const auto maxText = captionText (slider, ComponentProperties::maxLabel);
        const auto unitsText = captionText (slider, ComponentProperties::unitsLabel);

        if (minText.isEmpty() && maxText.isEmpty() && unitsText.isEmpty())
            return;

        g.setColour (colour);

        g.setFont (FontStyles::withStyle (rangeCaptionFontHeight (layout), FontStyles::semiBold));
        g.drawFittedText (minText, layout.minBox, juce::Justification::centredTop, 1, 1.0f);
        g.drawFittedText (maxText, layout.maxBox, juce::Justification::centredTop, 1, 1.0f);

        g.setFont (FontStyles::withStyle (layout.unitsFontHeight, FontStyles::semiBold));
        g.drawFittedText (unitsText, layout.unitsBox, juce::Justification::centredBottom, 1, 1.0f);
    }

    //==============================================================================
    void SliderDrawing::drawLinear (juce::Graphics& g, TeskLookAndFeel& lookAndFeel, int x, int y, int width, int height,
                                    float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
    {
        if (style != juce::Slider::LinearBarVertical || height <= 0)
            return;

        const auto thumbCentre = faderThumbCentre (sliderPos, (float) height);
        lookAndFeel.getRenderCache().drawLinearScale (g, juce::Rectangle<int> (x, y, width, height).toFloat(), slider);
        // The track gets the thumb's centre in place of sliderPos, so that its two colours meet
        // beneath the thumb. Going through the look-and-feel lets a variant override the track.
        lookAndFeel.drawLinearSliderBackground (g, x, y, width, height, thumbCentre, minSliderPos, maxSliderPos, style, slider);

        const auto thumb = slider.findColour (faderThumbColourId);
        const auto bounds = faderThumbBounds ((float) width, thumbCentre);
        lookAndFeel.getRenderCache().drawFaderThumb (g, bounds, slider.isMouseOverOrDragging() ? thumb.brighter (0.25f) : thumb);

        g.setColour (juce::Colours::black);
        g.drawHorizontalLine ((int) thumbCentre, bounds.getX(), bounds.getRight());

        // The framework then outlines a bar without a value box in the box's outline colour. Ours is transparent,
        // and that outline still costs a third of a cached fader's paint: it is clipped away. Only where the paint
        // runs in a saved state of its own (clipped), so that the clip does not outlast it.
        if (slider.findColour (juce::Slider::textBoxOutlineColourId).isTransparent() && ! slider.isPaintingUnclipped())
            g.excludeClipRegion (slider.getLocalBounds());
    }

    // Paints the track in two colours that meet at sliderPos, which drawLinear passes as the
    // thumb's centre. The x offset is unused: the track is centred on the width alone.
    void SliderDrawing::drawLinearBackground (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, int, int y, int width,
                                              int height, float sliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
    {
        if (! isVerticalStyle (style) || ! std::isfinite (sliderPos))
            return;

        // Each part is a 6-thick vertical line; filled as the rectangle it is, it costs a fraction of a stroke.
        const auto centreX = (float) width / 2.0f;
        const auto segment = [centreX] (float from, float to)
        {
            return juce::Rectangle<float> (juce::Point<float> (centreX - 3.0f, from), juce::Point<float> (centreX + 3.0f, to));
        };

        // Both track colours are asked of the look-and-feel and not of the slider, so a colour set
        // on a single slider has no effect here.
        g.setColour (lookAndFeel.findColour (faderTrackAboveColourId));
        g.fillRect (segment ((float) y, sliderPos));

        const auto below = lookAndFeel.findColour (faderTrackBelowColourId);
        g.setColour (slider.isMouseOverOrDragging() ? below.contrasting (0.25f) : below);
        g.fillRect (segment (sliderPos, (float) height));
    }

    //==============================================================================
    void SliderDrawing::setUpValueBox (juce::Label& box, juce::Slider& slider)
    {
        const auto style = getStyle (slider);
        const auto bar = isBarStyle (slider.getSliderStyle());
        const auto background = slider.findColour (juce::Slider::textBoxBackgroundColourId);
        auto text = slider.findColour (style == KnobStyle::whiteTicks ? (int) whiteTickKnobValueColourId
                                                                       : (int) juce::Slider::textBoxTextColourId);

        // A box that is filled must let its text be read.
        if (background.isOpaque() && ! bar)
            text = legibleTextColour (text, background);
        const auto outline = slider.findColour (juce::Slider::textBoxOutlineColourId);

        box.setJustificationType (juce::Justification::centred);
        box.setKeyboardType (juce::TextInputTarget::decimalKeyboard);

        // The text editor colours are set on the label too, as it hands them to the editor it
        // opens. On a bar the label is transparent and shows the fader below, while the editor
        // gets a background of 70 % alpha to type on.
        box.setColour (juce::Label::textColourId, text);
        box.setColour (juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : background);
        box.setColour (juce::Label::outlineColourId, outline);
        box.setColour (juce::TextEditor::textColourId, text);
        box.setColour (juce::TextEditor::backgroundColourId, background.withAlpha (bar ? 0.7f : 1.0f));
        box.setColour (juce::TextEditor::outlineColourId, outline);
        box.setColour (juce::TextEditor::highlightColourId, slider.findColour (juce::Slider::textBoxHighlightColourId));

        const auto side = (float) juce::jmin (slider.getWidth(), slider.getHeight());

        if (style == KnobStyle::gradientArc)
        {
            shared::ui::setStyle (box, LabelStyle::sliderValue);
            box.setFont (FontStyles::withStyle (side / 3.9f, FontStyles::semiBold));
        }
        else
        {
            shared::ui::setStyle (box, LabelStyle::sliderValueLight);
            // A side of 100 gives a Light font 30 high; a side of 40 gives 12, which is below 14
            // and so turns SemiBold.
            box.setFont (FontStyles::lightUnlessSmall (side * 0.3f));
        }

        // A single click turns the knob; a double-click edits, and leaving the box keeps what was typed.
        box.setEditable (false, true, false);
    }

    // The slider keeps its whole area and the value box lies on top of it instead of taking space
    // away. With NoTextBox the box bounds stay empty.
    juce::Slider::SliderLayout SliderDrawing::getLayout (juce::Slider& slider)
    {
        juce::Slider::SliderLayout layout;
        layout.sliderBounds = slider.getLocalBounds();

        if (slider.getTextBoxPosition() != juce::Slider::NoTextBox)
            layout.textBoxBounds = valueBoxBounds (slider.getWidth(), slider.getHeight());

        return layout;
    }

    //==============================================================================
    juce::Colour SliderDrawing::knobFillColour (juce::Slider& slider, KnobStyle style)
    {
        const auto background = slider.findColour (juce::Slider::backgroundColourId);
        // The fill is darkened only for white ticks; other styles use the slider's background
        // colour as it is.
        return style == KnobStyle::whiteTicks ? background.darker (0.1f) : background;
    }

    // Draws the ring of ticks and the disc over it. Knob and thicknesses are in scaled pixels;
    // start and end angle are those of the dial.
    void SliderDrawing::renderRotaryBackground (juce::Graphics& g, juce::Rectangle<float> scaledKnob, float startAngle,
                                                float endAngle, KnobStyle style, float scale, juce::Colour tickColour,
                                                juce::Colour fill, bool highlighted)
    {
        const auto gradient = style == KnobStyle::gradientArc;
        const auto side = scaledKnob.getWidth();
        // The quarter of the side is a limit for tiny knobs: a gradient knob 20 wide at scale 1
        // gets 5 and not 9, so the disc does not vanish.
        const auto thickness = juce::jmin (0.25f * side, (gradient ? 9.0f : 6.0f) * scale);
        const auto ticks = gradient ? 50 : 31;
        const auto centre = scaledKnob.getCentre();
        const auto tickRadius = side / 2.0f - 1.0f;

        juce::Path tickPath;

        for (int i = 0; i < ticks; ++i)
        {
            // Dividing by one less than the count puts the first tick on the start angle and the
            // last on the end angle: 31 ticks have 30 gaps.
            const auto angle = startAngle + (float) i * (endAngle - startAngle) / (float) (ticks - 1);
            tickPath.startNewSubPath (centre);
            tickPath.lineTo (onDial (centre, tickRadius, angle));
        }

        g.setColour (highlighted ? tickColour.contrasting (highlightContrast) : tickColour);
        g.strokePath (tickPath, juce::PathStrokeType (1.0f));

        // The disc hides the inner part of the ticks: they show as a ring of short marks.
        const auto inset = gradient ? thickness / 2.0f : thickness - 1.0f;
        const juce::Rectangle<float> disc (scaledKnob.getX() + inset, scaledKnob.getY() + inset,
                                           juce::jmax (0.0f, scaledKnob.getWidth() - 2.0f * inset),
                                           juce::jmax (0.0f, scaledKnob.getHeight() - 2.0f * inset));
        g.setColour (highlighted ? fill.contrasting (highlightContrast) : fill);
        g.fillEllipse (disc);
    }

    // Draws the scale lines and their labels to the left of the thumb. The slider itself converts
    // decibels to a position, so the marks follow its range and skew.
    void SliderDrawing::renderFaderScale (juce::Graphics& g, juce::Slider& slider, int scaledWidth, int scaledHeight, float scale,
                                          juce::Colour textColour)
    {
        const auto s = usableScale (scale);
        const auto offset = 14.0f * s;
        const auto labelHeight = 13.5f * s;
        const auto labelWidth = (float) scaledWidth / 2.0f - 17.5f * s;
        const auto lineCentre = (float) (scaledWidth / 2);
        const auto travel = (float) scaledHeight - 28.0f * s;
        const auto& table = faderScaleTable();

        for (auto index : marksShown ((float) scaledHeight > 250.0f * s))
        {
            const auto& mark = table[(size_t) index];
            const auto proportion = (float) slider.valueToProportionOfLength (mark.decibels);
            // Proportion 1 is at the top. With a height of 300 at scale 1 the travel is 272, so
            // proportions 1, 0.5 and 0 land at 14, 150 and 286.
            const auto markY = (1.0f - proportion) * travel + offset;

            // A range of no width places no mark.
            if (! std::isfinite (markY) || std::abs (markY) > 1.0e6f)
                continue;

            g.setColour (faderScaleColour);
            g.drawHorizontalLine ((int) markY, lineCentre - 10.0f * s, lineCentre + 10.0f * s);

            // The infinity sign gets a font 8 larger than the other labels, 21.5 instead of 13.5
            // at scale 1, in a box of the same height, so it stays centred on its line.
            const auto last = index == (int) table.size() - 1;
            g.setColour (textColour);
            g.setFont (FontStyles::withStyle (last ? labelHeight + 8.0f * s : labelHeight, FontStyles::regular));
            g.drawText (juce::String::fromUTF8 (mark.label), juce::Rectangle<float> (0.0f, markY - labelHeight / 2.0f, labelWidth, labelHeight),
                        juce::Justification::centred, true);
        }
    }

    void SliderDrawing::renderFaderThumb (juce::Graphics& g, juce::Rectangle<float> scaledThumb, float scale, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (scaledThumb, 5.0f * usableScale (scale));
    }

    namespace
    {
        /** The badge's head, fitted to the scaled width, and the box its caption is fitted into. */
        struct UserIconLayout
        {
            // The outline is in design units and needs `fit` to reach scaled pixels; the caption
            // box is in scaled pixels already.
            juce::Path icon;
            juce::AffineTransform fit;
            juce::Rectangle<float> caption;
        };

        // Used both for drawing the badge and for measuring it, so the bottom reported by
        // getUserIconBottom belongs to what renderUserIcon paints.
        UserIconLayout layOutUserIcon (float scaledWidth, float scaledHeight, float s)
        {
            // A head seen from above with a notch pointing forward, in a 28.44 x 32.8 design box.
            UserIconLayout layout;
            layout.icon.addEllipse (0.0f, 18.58f - 14.22f, 2.0f * 14.22f, 2.0f * 14.22f);
            layout.icon.startNewSubPath (11.99f, 1.98f);
            layout.icon.quadraticTo (14.225f, 1.58f, 16.46f, 1.98f);
            layout.icon.lineTo (14.23f, 0.0f);
            layout.icon.closeSubPath();

            // The target is twice as high as wide, so the width decides the size. A width of 56.88
            // doubles the design to 65.6 high, centred in 113.76, with its top at 24.08.
            layout.fit = layout.icon.getTransformToScaleToFit (0.0f, 0.0f, scaledWidth, 2.0f * scaledWidth, true, juce::Justification::centred);

            juce::Point<float> nearest;
            // Finds the outline's point nearest to the bottom middle of the area. When the area
            // ends below the head this is the head's lowest point, 89.68 in the example, and the
            // caption starts 5 scaled pixels under it.
            layout.icon.getNearestPoint ({ scaledWidth / 2.0f, scaledHeight }, nearest, layout.fit, 0.6f);
            layout.caption = { 0.0f, nearest.y + 5.0f * s, scaledWidth, 15.0f * s };
            return layout;
        }
    }

    void SliderDrawing::renderUserIcon (juce::Graphics& g, float scaledWidth, float scaledHeight, float scale, bool lightScheme)
    {
        const auto s = usableScale (scale);
        const auto layout = layOutUserIcon (scaledWidth, scaledHeight, s);

        const auto colour = lightScheme ? lightBadgeColour : juce::Colours::white;
        g.setColour (colour);
        g.fillPath (layout.icon, layout.fit);

        juce::GlyphArrangement caption;
        // The extra kerning widens the caption, and the scale of 1 keeps the letters from being
        // squeezed to the badge's width.
        caption.addFittedText (FontStyles::withStyle (15.0f * s, FontStyles::semiBold).withExtraKerningFactor (0.15f), "USER",
                               layout.caption.getX(), layout.caption.getY(), layout.caption.getWidth(), layout.caption.getHeight(),
                               juce::Justification::centred, 1, 1.0f);
        caption.draw (g);
    }

    // The lower edge of head or caption, whichever reaches further down, in scaled pixels and
    // measured from the badge's top.
    float SliderDrawing::getUserIconBottom (float scaledWidth, float scaledHeight, float scale)
    {
        const auto layout = layOutUserIcon (scaledWidth, scaledHeight, usableScale (scale));
        return juce::jmax (layout.icon.getBoundsTransformed (layout.fit).getBottom(), layout.caption.getBottom());
    }
}
