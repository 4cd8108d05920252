/*
 * Checks the banner's colours, icon and text layout, partly through its properties and partly by
 * painting it and reading single pixels. The layout tests call the static layOutText and
 * getIconArea directly, so positions can be checked without painting. The last test joins the two:
 * it computes where the icon belongs from those functions, then looks for it in the painted image.
 */
#include "control_app/eq/BannerComponent.h"

#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/colours/EqColourIds.h"
#include "tests/support/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // A solid colour lets a test recognise the icon from one pixel, whatever size it is drawn at.
    std::unique_ptr<juce::Drawable> square (juce::Colour colour)
    {
        auto drawable = std::make_unique<juce::DrawableRectangle>();
        drawable->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));
        drawable->setFill (colour);
        return drawable;
    }

    // Glyphs on one line share a baseline, so the distinct baselines are the lines. Rounding keeps
    // tiny float differences from counting as extra lines, and an arrangement without glyphs gives
    // 0.
    int linesOf (juce::GlyphArrangement glyphs)
    {
        std::set<int> baselines;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            baselines.insert (juce::roundToInt (glyphs.getGlyph (i).getBaselineY()));

        return (int) baselines.size();
    }
}

TEST (BannerComponent, StartsAsWhiteTextOnBlackAndTakesTheBackgroundItIsGiven)
{
    BannerComponent banner;
    EXPECT_EQ (banner.findColour (shared::ui::eqBannerTextColourId), juce::Colours::white);
    EXPECT_EQ (banner.findColour (shared::ui::eqBannerBackgroundColourId), juce::Colours::black);

    banner.setBackgroundColour (juce::Colour (0xff00a177));
    EXPECT_EQ (banner.findColour (shared::ui::eqBannerBackgroundColourId), juce::Colour (0xff00a177));

    banner.setSize (300, 65);
    const auto image = tavra::test::paint (banner);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xff00a177)) << "the whole banner is filled";
}

TEST (BannerComponent, SetIconWithoutADrawableKeepsTheIconItHas)
{
    BannerComponent banner;
    EXPECT_EQ (banner.getIcon(), nullptr);

    const auto red = square (juce::Colours::red);
    banner.setIcon (red.get(), BannerComponent::iconRightOfText);
    ASSERT_NE (banner.getIcon(), nullptr);
    EXPECT_NE (banner.getIcon(), red.get()) << "the banner keeps a copy";
    EXPECT_EQ (banner.getIconSide(), BannerComponent::iconRightOfText);

    const auto* kept = banner.getIcon();
    // A null drawable leaves everything as it was: the side passed with it is ignored too, and the
    // icon is still the same object, not a new copy.
    banner.setIcon (nullptr, BannerComponent::iconLeftOfText);
    EXPECT_EQ (banner.getIcon(), kept);
    EXPECT_EQ (banner.getIconSide(), BannerComponent::iconRightOfText);
}

TEST (BannerComponent, CentresItsTextAndWrapsALongOneToAtMostThreeLines)
{
    // Declared before the scoped object that refers to it, so that it is destroyed after it.
    shared::ui::TeskDarkLookAndFeel lookAndFeel;
    tavra::test::ScopedDefaultLookAndFeel scoped (lookAndFeel);

    const auto oneLine = BannerComponent::layOutText ("SONARWORKS CALIBRATED EQ", 600, 65);
    EXPECT_EQ (linesOf (oneLine), 1);
    // A count of -1 takes in all glyphs from the first. The expected centre is half of 600 by 65.
    const auto box = oneLine.getBoundingBox (0, -1, true);
    EXPECT_NEAR (box.getCentreX(), 300.0f, 1.0f);
    EXPECT_NEAR (box.getCentreY(), 32.5f, 2.0f);

    const auto wrapped = BannerComponent::layOutText ("SONARWORKS PROFILE - EQ NOT AVAILABLE", 200, 65);
    EXPECT_EQ (linesOf (wrapped), 2);

    // One copy already takes two lines at a width of 200, so four copies at 150 would run past
    // three without the limit.
    const auto longText = juce::String::repeatedString ("SONARWORKS PROFILE - EQ NOT AVAILABLE ", 4);
    EXPECT_EQ (linesOf (BannerComponent::layOutText (longText, 150, 200)), 3);
}

TEST (BannerComponent, PutsTheIconBesideTheTextOrAtTheLeftEdge)
{
    const juce::Rectangle<float> text (100.5f, 20.0f, 200.0f, 24.0f);

    struct Case { int side; juce::Rectangle<float> area; };

    // The expected areas fit a square as tall as the text, 24, inset by 1.5 on every side: 21
    // across, y at 20 + 1.5, x at 71 + 1.5 or 305 + 1.5. Side 2 stands for neither constant and
    // gives the left edge, 0 + 1.5.
    for (const auto& c : { Case { BannerComponent::iconLeftOfText, { 72.5f, 21.5f, 21.0f, 21.0f } },   // int (100.5 - 24 - 5) = 71
                           Case { BannerComponent::iconRightOfText, { 306.5f, 21.5f, 21.0f, 21.0f } },  // int (300.5 + 5) = 305
                           Case { 2, { 1.5f, 21.5f, 21.0f, 21.0f } } })
        EXPECT_EQ (BannerComponent::getIconArea (text, c.side), c.area) << "side " << c.side;

    // Taking 1.5 from both sides of a text 2 high would leave -1, so the size stops at 0.
    EXPECT_EQ (BannerComponent::getIconArea ({ 10.0f, 5.0f, 50.0f, 2.0f }, 0).getWidth(), 0.0f) << "never a negative size";
}

TEST (BannerComponent, DrawsItsIconWhereTheTextLeavesRoom)
{
    shared::ui::TeskDarkLookAndFeel lookAndFeel;
    tavra::test::ScopedDefaultLookAndFeel scoped (lookAndFeel);

    BannerComponent banner;
    banner.setSize (600, 65);
    banner.setText ("SONARWORKS CALIBRATED EQ");
    const auto red = square (juce::Colours::red);
    banner.setIcon (red.get(), BannerComponent::iconLeftOfText);

    // The text and size must match the banner's own, or the pixel sampled below would not be where
    // the icon is painted.
    const auto glyphs = BannerComponent::layOutText (banner.getText(), 600, 65);
    const auto area = BannerComponent::getIconArea (glyphs.getBoundingBox (0, -1, true), BannerComponent::iconLeftOfText);
    const auto image = tavra::test::paint (banner);
    const auto centre = area.getCentre().roundToInt();

    EXPECT_EQ (image.getPixelAt (centre.x, centre.y), juce::Colours::red);
    // An icon at the left edge would start at 1.5 and cover this pixel, so black here shows it
    // went beside the text.
    EXPECT_EQ (image.getPixelAt (5, centre.y), juce::Colours::black);
}
