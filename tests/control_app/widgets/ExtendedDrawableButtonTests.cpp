/*
 * Checks the button's images by sampling pixels of the drawables it would show, for its two-colour
 * and one-colour forms. Artwork is recoloured for the off and on states, and the hover image is
 * the same colours with another alpha. The helpers turn an image into its left and right colours,
 * so a test can state what each half should look like. The last test covers clicks and their
 * modifier keys.
 */
#include "control_app/widgets/ExtendedDrawableButton.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::widgets;

namespace
{
    const auto offFirst = juce::Colour (0xff101010), offSecond = juce::Colour (0xfff0f0f0);
    const auto onFirst = juce::Colour (0xff00a0ff), onSecond = juce::Colour (0xff202020);

    using Style = juce::DrawableButton::ButtonStyle;

    /** The colours of the image's left and right halves. */
    std::pair<juce::Colour, juce::Colour> halves (const juce::Drawable* image)
    {
        // A missing image yields two default colours, so callers who care about the difference
        // must test the pointer themselves.
        if (image == nullptr)
            return {};

        // The two samples rely on the artwork changing colour somewhere between x 5 and x 15.
        return { pixelOf (*image, 5, 5), pixelOf (*image, 15, 5) };
    }

    ::testing::AssertionResult showsColours (const juce::Drawable* image, juce::Colour left, juce::Colour right)
    {
        const auto [l, r] = halves (image);

        // The null test comes first, because the default colours from halves could otherwise match
        // an expected transparent colour.
        if (image != nullptr && closeTo (l, left) && closeTo (r, right))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "shows " << l.toDisplayString (true) << " / " << r.toDisplayString (true)
                                             << ", expected " << left.toDisplayString (true) << " / " << right.toDisplayString (true);
    }

    // Replaces the alpha and leaves red, green and blue as they are.
    juce::Colour hover (juce::Colour c)   { return c.withAlpha (ExtendedDrawableButton::hoverAlpha); }
}

TEST (ExtendedDrawableButton, ShowsTheImageOfItsStateInItsColours)
{
    struct Case { bool on; juce::Button::ButtonState state; juce::Colour left, right; };

    // Pressing an off button already shows the on colours without the hover alpha, while hovering
    // keeps the colours of the current toggle state.
    const Case cases[] {
        { false, juce::Button::buttonNormal, offFirst,        offSecond },
        { false, juce::Button::buttonOver,   hover (offFirst), hover (offSecond) },
        { false, juce::Button::buttonDown,   onFirst,         onSecond },
        { true,  juce::Button::buttonNormal, onFirst,         onSecond },
        { true,  juce::Button::buttonOver,   hover (onFirst), hover (onSecond) },
    };

    ExtendedDrawableButton button ("Link", Style::ImageFitted, twoColourSvg (offFirst, offSecond), offFirst, offSecond, onFirst, onSecond);

    for (const auto& c : cases)
    {
        // The toggle state is set before the button state, since both together choose the current
        // image.
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setState (c.state);
        EXPECT_TRUE (showsColours (button.getCurrentImage(), c.left, c.right)) << c.on << " " << (int) c.state;
    }

    // Alpha 0 means that no background is painted behind the image in either toggle state.
    EXPECT_EQ (button.findColour (juce::DrawableButton::backgroundColourId), juce::Colour (0x00ffffffu));
    EXPECT_EQ (button.findColour (juce::DrawableButton::backgroundOnColourId), juce::Colour (0x00ffffffu));
}

// Recolouring has to treat both colours as one step. Going from red and green to green and red,
// replacing red first would make both halves green, and replacing green next would make both red.
TEST (ExtendedDrawableButton, SetColoursRecoloursFromTheCurrentColours)
{
    ExtendedDrawableButton button ("Link", Style::ImageFitted, twoColourSvg (offFirst, offSecond), offFirst, offSecond, onFirst, onSecond);
    const auto red = juce::Colour (0xffff0000), green = juce::Colour (0xff00ff00);

    // Twice, so the second starts from the colours the first gave.
    for (int round = 0; round < 2; ++round)
    {
        // Round 0 gives red and green, round 1 the reverse. The off image shows a then b, and the
        // on image b then a.
        const auto a = round == 0 ? red : green, b = round == 0 ? green : red;
        button.setColours (a, b, b, a);

        EXPECT_TRUE (showsColours (button.getNormalImage(), a, b)) << round;
        EXPECT_TRUE (showsColours (button.getOverImage(), hover (a), hover (b))) << round;
        // The on colours swap the off ones: each half keeps a colour of its own.
        button.setToggleState (true, juce::dontSendNotification);
        // The same getters return the on images here, because they follow the toggle state.
        EXPECT_TRUE (showsColours (button.getNormalImage(), b, a)) << round;
        EXPECT_TRUE (showsColours (button.getOverImage(), hover (b), hover (a))) << round;
        // Back to off, or the next round's first checks would read the on images.
        button.setToggleState (false, juce::dontSendNotification);
    }
}

TEST (ExtendedDrawableButton, OneColourFormRecoloursItsImageAndHover)
{
    const auto grey = juce::Colour (0xff808080), white = juce::Colour (0xffffffff);
    ExtendedDrawableButton button ("Close", Style::ImageFitted, twoColourSvg (grey, grey), grey, "Close the window");

    EXPECT_TRUE (showsColours (button.getNormalImage(), grey, grey));
    EXPECT_TRUE (showsColours (button.getOverImage(), hover (grey), hover (grey)));
    EXPECT_EQ (button.getTooltip(), "Close the window");

    // The hover image has to follow the new colour too, not just the normal one.
    button.setIconColour (white);
    EXPECT_TRUE (showsColours (button.getNormalImage(), white, white));
    EXPECT_TRUE (showsColours (button.getOverImage(), hover (white), hover (white)));

    ExtendedDrawableButton untitled ("Close", Style::ImageFitted, squareSvg (grey), grey, {});
    EXPECT_EQ (untitled.getTooltip(), "");
}

// Unreadable artwork leaves the button without drawables. Recolouring must then pass over the
// missing images in both forms, and the button stays usable with a null normal image.
TEST (ExtendedDrawableButton, ArtworkThatDoesNotParseGivesNoImages)
{
    ExtendedDrawableButton twoColours ("Link", Style::ImageFitted, "not svg", offFirst, offSecond, onFirst, onSecond);
    twoColours.setColours (onFirst, onSecond, offFirst, offSecond);
    EXPECT_EQ (twoColours.getNormalImage(), nullptr);

    ExtendedDrawableButton oneColour ("Close", Style::ImageFitted, "not svg", offFirst, {});
    oneColour.setIconColour (onFirst);
    EXPECT_EQ (oneColour.getNormalImage(), nullptr);
}

// One click has to reach both callbacks: onClickWithModifiers receives the keys held, and onClick
// still fires, giving two calls of each after two clicks.
TEST (ExtendedDrawableButton, AClickTellsTheModifiersAndStillReachesTheListeners)
{
    ExtendedDrawableButton button ("Link", Style::ImageFitted, twoColourSvg (offFirst, offSecond), offFirst, offSecond, onFirst, onSecond);
    std::vector<juce::ModifierKeys> told;
    int clicks = 0;
    button.onClickWithModifiers = [&] (const juce::ModifierKeys& mods) { told.push_back (mods); };
    button.onClick = [&] { ++clicks; };

    clickWith (button, juce::ModifierKeys::altModifier);
    clickWith (button);

    // Asserted rather than expected, because the next lines index into the list.
    ASSERT_EQ (told.size(), 2u);
    EXPECT_TRUE (told[0].isAltDown());
    // The second click is made without keys, so the Alt of the first must not linger.
    EXPECT_FALSE (told[1].isAnyModifierKeyDown());
    EXPECT_EQ (clicks, 2);
}
