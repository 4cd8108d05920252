/*
 * Drives a LoadingWheel by hand and checks its angle, its layout and the pixels it paints. The
 * tests pump no messages, so the wheel's timer does not move it behind their back: tick calls the
 * callback directly, and an angle depends on the number of ticks alone. Where the look matters, a
 * look and feel is made the default before the wheel is built, and the wheel is then measured at a
 * fixed size or asked for its label's font and colour.
 */
#include "control_app/shell/LoadingWheel.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/support/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    constexpr float fullTurn = juce::MathConstants<float>::twoPi;

    void tick (LoadingWheel& wheel, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            wheel.timerCallback();
    }

    /** How far the angle is from the expected one, going round either way. */
    float turnDistance (float angle, float expected)
    {
        // fmod drops whole turns, so a wheel at 240 degrees matches an expected 2400, which is six
        // turns and 240. The shorter way round then counts: 0.001 against a full turn differs by
        // almost 2 pi one way but by 0.001 the other.
        const auto d = std::fmod (std::abs (angle - expected), fullTurn);
        return std::min (d, fullTurn - d);
    }
}

TEST (LoadingWheel, SpinsFromConstructionAt240DegreesASecond)
{
    LoadingWheel wheel ("Connecting");

    EXPECT_TRUE (wheel.isTimerRunning());
    EXPECT_EQ (wheel.getTimerInterval(), 16);   // 60 ticks a second
    EXPECT_EQ (wheel.getAngle(), 0.0f);

    struct Case { int ticks; float degrees; };
    // Each tick adds 4 degrees, 240 / 60. The last two cases run past a full turn and so need the
    // wrap in turnDistance.
    const Case cases[] { { 1, 4.0f }, { 15, 60.0f }, { 45, 180.0f }, { 90, 360.0f }, { 120, 480.0f }, { 600, 2400.0f } };

    for (const auto& c : cases)
    {
        LoadingWheel fresh ("Connecting");
        tick (fresh, c.ticks);
        EXPECT_LT (turnDistance (fresh.getAngle(), juce::degreesToRadians (c.degrees)), 1.0e-3f) << c.ticks << " ticks";
        EXPECT_GE (fresh.getAngle(), 0.0f) << c.ticks << " ticks";
        // The bound includes the full turn itself, where rounding may leave the angle after 90
        // ticks.
        EXPECT_LE (fresh.getAngle(), fullTurn) << c.ticks << " ticks";
    }
}

TEST (LoadingWheel, A350By150WheelSpinsCentred25PixelsBelowItsTopAboveItsText)
{
    shared::ui::TeskDarkLookAndFeel dark;
    ScopedDefaultLookAndFeel scoped (dark);
    LoadingWheel wheel ("Connecting to SoundID Reference");
    wheel.setSize (350, 150);

    EXPECT_EQ (wheel.getTextLabel().getBounds(), juce::Rectangle<int> (0, 60, 350, 90));
    // (350 - 50) / 2 = 150, which puts the centre at (175, 25), the point outsideCircle measures
    // from.
    EXPECT_EQ (wheel.getSpinnerArea(), juce::Rectangle<float> (150, 0, 50, 50));
    ASSERT_TRUE (wheel.getSpinnerImage().isValid());
    EXPECT_EQ (wheel.getSpinnerImage().getBounds(), juce::Rectangle<int> (0, 0, 50, 50));

    const juce::Rectangle<int> band (0, 0, 350, 60);
    const auto lit = [] (juce::Colour c) { return c.getAlpha() > 200; };
    const auto outsideCircle = [] (juce::Image image)
    {
        int count = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0 && juce::Point<float> (x + 0.5f, y + 0.5f).getDistanceFrom ({ 175.0f, 25.0f }) > 26.5f)
                    ++count;
        return count;
    };

    // The arc ends opaque at 6 o'clock; half a turn later that end is at 12 o'clock.
    auto image = paint (wheel);
    EXPECT_GT (countPixels (image, lit, { 172, 44, 6, 6 }), 0);
    EXPECT_EQ (countPixels (image, lit, { 172, 0, 6, 6 }), 0);
    EXPECT_EQ (outsideCircle (image), 0);

    tick (wheel, 45);
    image = paint (wheel);
    EXPECT_GT (countPixels (image, lit, { 172, 0, 6, 6 }), 0);
    EXPECT_EQ (countPixels (image, lit, { 172, 44, 6, 6 }), 0);
    EXPECT_EQ (outsideCircle (image), 0);
    EXPECT_GT (countPixels (image, [] (juce::Colour c) { return c.getAlpha() > 0; }, band), 0);
}

TEST (LoadingWheel, ShowsItsTextInTheLabelColourAndTheAlertFontSemiBold)
{
    shared::ui::TeskDarkLookAndFeel dark;
    ScopedDefaultLookAndFeel scoped (dark);
    LoadingWheel wheel ("Connecting");
    const auto& label = wheel.getTextLabel();

    EXPECT_EQ (label.getText(), "Connecting");
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), dark.findColour (juce::Label::textColourId));
    EXPECT_EQ (label.getFont().getHeight(), 20.0f);
    EXPECT_EQ (label.getFont().getTypefaceStyle(), "SemiBold");
    EXPECT_EQ (label.getFont().getTypefaceName(), dark.getAlertWindowMessageFont().getTypefaceName());
}
