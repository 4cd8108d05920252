/*
 * Paints the backgrounds and texts of buttons according to the style each button carries. For a
 * background, the fill is first shaded for the mouse state, then handed with ready-made geometry
 * to the drawing function of the style. For a text, the font and a colour for the state are
 * chosen, and the colour is then checked against the fill the background is expected to have. The
 * two paths work out that fill separately, so a change to the shading or to the choice of fill in
 * one has to be made in the other.
 */
#include "shared/gui/drawing/ButtonDrawing.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/ButtonColourIds.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/gui/drawing/RoomOutputButtonDrawing.h"

#include <optional>

namespace shared::ui
{
    namespace
    {
        /** What a style's background is drawn from. */
        struct Background
        {
            // Filled by position in drawBackground, so the order of the fields matters. The
            // references make it valid for the length of that one call.
            juce::Graphics& g;
            juce::LookAndFeel& lookAndFeel;
            juce::Button& button;
            juce::Colour fill;              // the background colour, pressed or highlighted
            bool highlighted, down;
            float width, height;            // the button's size
            float h;                        // the height less a pixel on each side
            juce::Colour outline;           // the button's outlineColourId
            juce::Rectangle<float> circle;  // the largest centred circle, a pixel in from the edges
            juce::Rectangle<float> pill;    // the bounds, a pixel in from the edges
        };

        void drawFlat (const Background& b)
        {
            b.g.setColour (b.fill);
            b.g.fillRect (b.button.getLocalBounds());

            const auto thickness = ComponentProperties::get (b.button, ComponentProperties::outline, 1.0f);
            b.g.setColour (b.outline);

            // A connection on the right or top draws nothing, so where two neighbours are both
            // marked as connected, one line parts them instead of two. The lines are centred on
            // the button's edge, which puts half of their thickness outside the bounds.
            if (b.button.isConnectedOnLeft())
                b.g.drawLine (0.0f, 0.0f, 0.0f, b.height, thickness);

            if (b.button.isConnectedOnBottom())
                b.g.drawLine (0.0f, b.height, b.width, b.height, thickness);
        }

        void drawPill (const Background& b)
        {
            b.g.setColour (b.fill);
            // A corner radius of half the height turns the short sides into half circles.
            b.g.fillRoundedRectangle (b.pill, b.h / 2.0f);
        }

        void drawOutlinedPill (const Background& b)
        {
            drawPill (b);
            b.g.setColour (b.outline);
            b.g.drawRoundedRectangle (b.pill, b.h / 2.0f, 1.0f);
        }

        void drawCircle (const Background& b)
        {
            b.g.setColour (b.fill);
            b.g.fillEllipse (b.circle);
        }

        void drawOutlinedCircle (const Background& b)
        {
            drawCircle (b);
            b.g.setColour (b.outline);
            b.g.drawEllipse (b.circle, 1.0f);
        }

        /** Filled with the look-and-feel's slider background, black and white swapped while on. */
        void drawInvertingCircle (const Background& b)
        {
            // Starts from the slider colour and not from b.fill, so the shading has to be applied
            // again here; the button's own background colours have no effect on this style.
            auto fill = b.lookAndFeel.findColour (juce::Slider::backgroundColourId);

            // At full strength contrasting gives plain black or white: a dark fill turns white, a
            // light one black.
            if (b.button.getToggleState())
                fill = fill.contrasting (1.0f);

            b.g.setColour (ButtonDrawing::pressedOrHighlighted (fill, b.highlighted, b.down));
            b.g.fillEllipse (b.circle);
        }

        void drawRoomOutput (const Background& b)
        {
            RoomOutputButtonDrawing::drawBackground (b.g, b.button, b.fill, b.highlighted, b.down);
        }

        using StyleDrawing = void (*) (const Background&);

        /** The drawing of each style; null for a style without background. */
        StyleDrawing getStyleDrawing (ButtonStyle style)
        {
            // A style left out of this switch ends in null, which drawBackground takes as nothing
            // to draw and isTextOverWindow as text standing on the window.
            switch (style)
            {
                case ButtonStyle::flat:             return drawFlat;
                case ButtonStyle::outlinedPill:     return drawOutlinedPill;
                case ButtonStyle::pill:             return drawPill;
                case ButtonStyle::smallTextCircle:  return drawCircle;
                case ButtonStyle::outlinedCircle:   return drawOutlinedCircle;
                case ButtonStyle::circle:           return drawCircle;
                case ButtonStyle::roomOutput:       return drawRoomOutput;
                case ButtonStyle::invertingCircle:  return drawInvertingCircle;
                case ButtonStyle::textOnly:         break;
            }

            return nullptr;
        }

        /** Text on the window background: styles without background, and room outputs, whose caption
            is below the dot.
        */
        bool isTextOverWindow (ButtonStyle style)
        {
            return style == ButtonStyle::roomOutput || getStyleDrawing (style) == nullptr;
        }

        /** The on-text colour is chosen for the on fill; text without the fill behind it has its own,
            unless the button sets its on-text colour itself.
        */
        juce::Colour getOnTextColour (const juce::TextButton& button)
        {
            // The button's own setting wins even for text over the window; a colour set on a
            // parent or the look-and-feel does not count as specified here.
            if (! isTextOverWindow (getStyle (button)) || button.isColourSpecified (juce::TextButton::textColourOnId))
                return button.findColour (juce::TextButton::textColourOnId);

            return button.findColour (onTextOverWindowColourId);
        }

        /** The fill behind the text as drawn in the button's state, when it is opaque. */
        std::optional<juce::Colour> getShownFill (juce::LookAndFeel& lookAndFeel, const juce::TextButton& button)
        {
            const auto style = getStyle (button);

            if (isTextOverWindow (style))
                return std::nullopt;

            const auto isOn = button.getToggleState();
            const auto over = button.isOver(), down = button.isDown();
            juce::Colour fill;

            if (ButtonDrawing::isEngagedSwitch (button))
            {
                fill = ButtonDrawing::pressedOrHighlighted (button.findColour (engagedSwitchColourId), over, down);
            }
            else if (style == ButtonStyle::invertingCircle)
            {
                const auto base = lookAndFeel.findColour (juce::Slider::backgroundColourId);
                fill = ButtonDrawing::pressedOrHighlighted (isOn ? base.contrasting (1.0f) : base, over, down);
            }
            else if (isOn)
            {
                fill = ButtonDrawing::onFillPressedOrHighlighted (button.findColour (juce::TextButton::buttonOnColourId),
                                                                  button.findColour (juce::TextButton::buttonColourId), over, down);
            }
            else
            {
                fill = ButtonDrawing::pressedOrHighlighted (button.findColour (juce::TextButton::buttonColourId), over, down);
            }

            // What shows through a translucent fill is not known here, and contrastRatio ignores
            // alpha, so no fill is reported and the text keeps its colour.
            return fill.isOpaque() ? std::optional<juce::Colour> (fill) : std::nullopt;
        }

        // 12 becomes 13 and 13 stays. An odd size has a middle pixel, so subtracting size / 2 from
        // a centre leaves equal parts on both sides of it.
        int makeOdd (int value)
        {
            return value % 2 == 0 ? value + 1 : value;
        }
    }

    bool ButtonDrawing::isEngagedSwitch (const juce::Button& button)
    {
        // A flat button that is on but belongs to no radio group stands for a setting switched on
        // by itself, and gets its own fill and text colours. Members of a radio group keep the
        // ordinary on colours.
        return getStyle (button) == ButtonStyle::flat && button.getToggleState() && button.getRadioGroupId() == 0;
    }

    juce::Colour ButtonDrawing::pressedOrHighlighted (juce::Colour colour, bool highlighted, bool down)
    {
        // Pressed is tested first, since a button is usually under the mouse as well while it is
        // pressed.
        if (down)
            return colour.contrasting (0.2f);

        return highlighted ? colour.contrasting (0.15f) : colour;
    }

    juce::Colour ButtonDrawing::onFillPressedOrHighlighted (juce::Colour on, juce::Colour off, bool highlighted, bool down)
    {
        const auto shaded = pressedOrHighlighted (on, highlighted, down);
        // A ratio of 1 means equal luminance, so subtracting 1 gives a distance that is 0 when on
        // and off look equally bright.
        const auto apart = [off] (juce::Colour c) { return contrastRatio (c, off) - 1.0; };

        // Shading can pull the on fill towards the off fill until the two states look alike. With
        // on at ratio 3 to off, the distance is 2, so the shaded colour is kept down to a ratio of
        // 2.
        if (apart (shaded) >= apart (on) / 2.0)
            return shaded;

        // A quarter of the usual strength, 0.05 pressed or 0.0375 highlighted, still shows the
        // mouse state but stays near the on colour.
        return on.contrasting ((down ? 0.2f : 0.15f) / 4.0f);
    }

    juce::Font ButtonDrawing::getFont (juce::TextButton& button, int buttonHeight)
    {
        const auto h = (float) buttonHeight;
        float height = 0.0f, kerning = 0.2f;
        const char* typefaceStyle = FontStyles::semiBold;

        switch (getStyle (button))
        {
            case ButtonStyle::flat:
                // The text grows with the button up to a cap: 30 px gives 13.2, and from about 34
                // px on it stays at 15.
                height = juce::jmin (0.44f * h, 15.0f);
                typefaceStyle = button.getToggleState() ? FontStyles::bold : FontStyles::semiBold;
                break;
            case ButtonStyle::outlinedPill:
                height = juce::jmin (0.5f * h, 18.0f);
                typefaceStyle = FontStyles::regular;
                kerning = 0.13f;
                break;
            case ButtonStyle::smallTextCircle:
                // SemiBold: the regular face's strokes at 10 px are too thin to read on a display of scale 1.
                height = juce::jmin (0.42f * h, 10.0f);
                break;
            case ButtonStyle::outlinedCircle:
            case ButtonStyle::circle:
            case ButtonStyle::invertingCircle:
                // Here 10 is a floor and not a cap: a 20 px circle gets 10 and a 50 px one 20.
                height = juce::jmax (0.4f * h, 10.0f);
                kerning = 0.1f;
                break;
            case ButtonStyle::pill:
            case ButtonStyle::roomOutput:
            case ButtonStyle::textOnly:
            default:
                height = juce::jmin (0.44f * h, 14.0f);
                break;
        }

        auto font = FontStyles::withStyle (height, typefaceStyle);

        // Extra kerning widens each character's advance, which would only add space beside a
        // single character and push it off centre.
        if (button.getButtonText().length() > 1)
        {
            // Zero and negative values count as not set, so the property cannot switch the style's
            // kerning off.
            const auto k = ComponentProperties::get (button, ComponentProperties::kerning, -1.0f);
            font = font.withExtraKerningFactor (k > 0.0f ? k : kerning);
        }

        const auto fontHeight = ComponentProperties::get (button, ComponentProperties::fontHeight, -1);

        // Applied last, so a height set on the button replaces the style's height together with
        // its cap or floor.
        if (fontHeight > 0)
            font = font.withHeight ((float) fontHeight);

        return font;
    }

    void ButtonDrawing::drawBackground (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::Button& button,
                                        juce::Colour backgroundColour, bool highlighted, bool down)
    {
        const auto width = (float) button.getWidth(), height = (float) button.getHeight();
        const auto w = width - 2.0f, h = height - 2.0f;

        // A button of 2 px or less in either direction has no room inside the one-pixel margin.
        if (w <= 0.0f || h <= 0.0f)
            return;

        const auto drawStyle = getStyleDrawing (getStyle (button));

        if (drawStyle == nullptr)
            return;

        // The circle's diameter is the shorter inner side. A 40 by 30 button has 38 by 28 inside,
        // so d is 28 and the circle starts at x 6, y 1.
        const auto d = juce::jmin (w, h);
        const auto engaged = isEngagedSwitch (button);

        // Replaces the colour passed in before any shading, so that the engaged colour reacts to
        // the mouse too.
        if (engaged)
            backgroundColour = button.findColour (engagedSwitchColourId);

        // The off colour matters only for an ordinary on fill, which must stay apart from it. An
        // engaged switch takes the plain shading, as in getShownFill.
        const auto fill = button.getToggleState() && ! engaged
                            ? onFillPressedOrHighlighted (backgroundColour, button.findColour (juce::TextButton::buttonColourId), highlighted, down)
                            : pressedOrHighlighted (backgroundColour, highlighted, down);

        drawStyle ({ g, lookAndFeel, button, fill, highlighted, down,
                     width, height, h, button.findColour (outlineColourId),
                     { (w - d) / 2.0f + 1.0f, (h - d) / 2.0f + 1.0f, d, d },
                     { 1.0f, 1.0f, w, h } });
    }

    void ButtonDrawing::drawText (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::TextButton& button,
                                  juce::GlyphArrangement& glyphs)
    {
        const auto text = button.getButtonText();

        if (text.isEmpty())
            return;

        // Asked of the look-and-feel instead of getFont, so that a look-and-feel with its own
        // button font is respected; getTextArea measures with the same call.
        const auto font = lookAndFeel.getTextButtonFont (button, button.getHeight());
        const auto isOn = button.getToggleState();

        auto colour = isOn ? getOnTextColour (button) : button.findColour (juce::TextButton::textColourOffId);

        // Overrides the on-text colour chosen above. An engaged switch is flat, so this and the
        // inverting circle below cannot both apply.
        if (isEngagedSwitch (button))
            colour = button.findColour (engagedSwitchTextColourId);

        if (getStyle (button) == ButtonStyle::invertingCircle)
        {
            colour = lookAndFeel.findColour (juce::Slider::textBoxTextColourId);

            // Flipped the same way as the circle's fill, so text and fill change together.
            if (isOn)
                colour = colour.contrasting (1.0f);
        }

        // Under the mouse and while pressed the fill shades: the text moves only as far as it must to read on it.
        if (const auto fill = getShownFill (lookAndFeel, button); fill.has_value() && button.isEnabled())
            colour = legibleTextColour (colour, *fill, textContrastFor (font));

        // A disabled button skips the contrast adjustment and shows its chosen colour at half
        // opacity.
        g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

        const auto area = getTextArea (lookAndFeel, button).toFloat();
        // The arrangement belongs to the caller and may hold glyphs from an earlier text, which
        // would be drawn again.
        glyphs.clear();
        // One line at a minimum horizontal scale of 1, so a long text is not squeezed to fit.
        glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                              juce::Justification::centred, 1, 1.0f);
        glyphs.draw (g);
    }

    juce::Rectangle<int> ButtonDrawing::getTextArea (juce::LookAndFeel& lookAndFeel, juce::TextButton& button)
    {
        const auto font = lookAndFeel.getTextButtonFont (button, button.getHeight());
        const auto hasIcon = ComponentProperties::get (button, ComponentProperties::hasIcon, false);
        const auto bounds = button.getLocalBounds();

        // Plain buttons centre their text in the whole bounds; the tight box below is for texts
        // that share the button with an icon or a dot.
        if (getStyle (button) != ButtonStyle::roomOutput && ! hasIcon)
            return bounds;

        // The cast drops fractions before rounding up to odd: a 14 px font gives 12, then 13.
        const auto th = makeOdd ((int) (font.getHeight() - 2.0f));
        const auto tw = makeOdd (font.getStringWidth (button.getButtonText()));
        const auto width = bounds.getWidth(), height = bounds.getHeight();

        // Centres the text together with a space th wide to its right. At width 100 with tw 41 and
        // th 13, the text runs from 23 to 64 and the space to 77, leaving 23 on both sides. Being
        // tested first, this also applies to a room output that has an icon.
        if (hasIcon)
            return { width / 2 - (tw + th) / 2, height / 2 - th / 2, tw, th };

        // A room output's caption is in the strip below its dot.
        const auto strip = bounds.withTop (bounds.getBottom() - juce::jmin (12, height));
        // In a 40 px button the strip starts at 28, and a text with th 11 runs from 29 to 40. A
        // button lower than 12 px is all strip.
        return { width / 2 - tw / 2, strip.getY() + strip.getHeight() / 2 - th / 2, tw, th };
    }
}
