/*
 * Checks how the window content lays out and paints its header and the component below it. The
 * tests set bounds and compare the resulting rectangles, or paint into an image and read single
 * pixels. Colours come from the component or its look-and-feel, and changing them must reach both
 * logos and the header line.
 */
#include "control_app/shell/TeskWindowContent.h"

#include "shared/gui/colours/GeneralColourIds.h"

#include <gtest/gtest.h>

namespace
{
    struct HeaderLayout : testing::Test
    {
        TeskWindowContent content { "Metering", std::make_unique<juce::Component>() };
    };
}

TEST_F (HeaderLayout, ShowsTheLabelAndWordmarkFrom700PixelsOn)
{
    struct Case { int width; bool full; };

    // 699 and 700 sit on either side of the limit. Going from 1200 down to 300 shows that the
    // parts are hidden again on shrinking.
    for (auto c : { Case { 699, false }, Case { 700, true }, Case { 1200, true }, Case { 300, false } })
    {
        content.setBounds (0, 0, c.width, 600);
        EXPECT_EQ (content.getHeaderLabel().isVisible(), c.full) << c.width;
        EXPECT_EQ (content.getWordmark().isVisible(), c.full) << c.width;
        EXPECT_TRUE (content.getSmallLogo().isVisible()) << c.width;
    }
}

TEST_F (HeaderLayout, PlacesLogosLabelAndContentBelowAnEightyFourPixelHeader)
{
    content.setBounds (0, 0, 1000, 600);

    // The small logo's box is 134 x 18 in the middle of the header; its artwork keeps its proportions.
    const auto logo = content.getSmallLogo().getDrawableBounds().transformedBy (content.getSmallLogo().getTransform());
    // The box starts at (1000 - 134) / 2 = 433 and (84 - 18) / 2 = 33, which puts its centre at
    // 500, 42.
    EXPECT_NEAR (logo.getCentreX(), 433 + 67, 0.5);
    EXPECT_NEAR (logo.getCentreY(), 33 + 9, 0.5);
    // The artwork measures 102.98 by 14.21. Scaled to a height of 18 it is about 130.4 wide, which
    // still fits into 134, so the height sets the scale.
    EXPECT_NEAR (logo.getWidth(), 102.98f * 18.0f / 14.21f, 0.5);

    const auto wordmark = content.getWordmark().getDrawableBounds().transformedBy (content.getWordmark().getTransform());
    EXPECT_NEAR (wordmark.getX(), 46.0f, 0.5);
    EXPECT_NEAR (wordmark.getCentreY(), 42.0f, 0.5);
    EXPECT_LE (wordmark.getWidth(), 180.5f);

    // Starts where the logo's box ends, 433 + 134 = 567, and stops 39 short of the right edge,
    // leaving a width of 394.
    EXPECT_EQ (content.getHeaderLabel().getBounds(), juce::Rectangle<int> (567, 0, 1000 - 39 - 567, 84));
    // A margin of 14 on all sides of the area below the header gives 972 by 488 at 14, 98.
    EXPECT_EQ (content.getContent()->getBounds(), juce::Rectangle<int> (14, 98, 1000 - 28, 600 - 84 - 28));
}

TEST_F (HeaderLayout, NeverGivesTheLabelOrContentANegativeSize)
{
    // Smaller than the fixed parts: the content would come to 20 - 28 = -8 by 60 - 84 - 28 = -52
    // and is held at zero. The header is cut to the window's 60.
    content.setBounds (0, 0, 20, 60);

    EXPECT_EQ (content.getHeaderLabel().getWidth(), 0);
    EXPECT_EQ (content.getHeaderLabel().getHeight(), 60);
    EXPECT_EQ (content.getContent()->getWidth(), 0);
    EXPECT_EQ (content.getContent()->getHeight(), 0);
}

TEST_F (HeaderLayout, ShowsTheWindowNameAsARightJustifiedLabelHiddenFromAssistiveTechnology)
{
    auto& label = content.getHeaderLabel();
    EXPECT_EQ (label.getText(), "Metering");
    EXPECT_EQ (label.getName(), "WindowHeaderLabel");
    EXPECT_EQ (content.getName(), "TeskWindowContent");
    EXPECT_FALSE (label.isAccessible());
    EXPECT_TRUE (label.getJustificationType().testFlags (juce::Justification::right));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 19.0f);
    EXPECT_EQ (label.getFont().getTypefaceStyle(), "SemiBold");
    EXPECT_FLOAT_EQ (label.getFont().getExtraKerningFactor(), 0.1f);
}

TEST_F (HeaderLayout, DrawsBothLogosInTheLabelTextColourAndFollowsItsChanges)
{
    // replaceColour returns true only if it found the colour, which makes it a way of asking. It
    // works on a copy, so the logo itself is not recoloured.
    const auto drawnIn = [] (juce::Drawable& logo, juce::Colour colour)
    {
        auto probe = logo.createCopy();
        return probe->replaceColour (colour, colour.contrasting());
    };

    const auto first = content.findColour (juce::Label::textColourId);
    EXPECT_EQ (content.getLogoColour(), first);
    EXPECT_TRUE (drawnIn (content.getSmallLogo(), first));
    EXPECT_TRUE (drawnIn (content.getWordmark(), first));

    content.setColour (juce::Label::textColourId, juce::Colours::orange);
    EXPECT_EQ (content.getLogoColour(), juce::Colours::orange);
    EXPECT_TRUE (drawnIn (content.getSmallLogo(), juce::Colours::orange));
    EXPECT_TRUE (drawnIn (content.getWordmark(), juce::Colours::orange));
    // The old colour must be gone completely, not just joined by the new one.
    EXPECT_FALSE (drawnIn (content.getWordmark(), first));
}

TEST_F (HeaderLayout, DrawsALineUnderTheHeaderOnlyWhenBandAndHeaderShareAColour)
{
    content.setBounds (0, 0, 800, 300);
    juce::LookAndFeel_V4 lf;
    content.setLookAndFeel (&lf);
    lf.setColour (juce::ResizableWindow::backgroundColourId, juce::Colours::white);
    lf.setColour (shared::ui::outlineColourId, juce::Colours::red);

    // Calls paint directly on an empty image, so only the component's own drawing is seen and not
    // that of its children.
    const auto pixelAt = [&] (int x, int y)
    {
        juce::Image image (juce::Image::ARGB, 800, 300, true);
        juce::Graphics g (image);
        content.paint (g);
        return image.getPixelAt (x, y);
    };

    lf.setColour (shared::ui::headerBandColourId, juce::Colours::blue);
    // Row 83 is the last of the header and row 84 the first of the band.
    EXPECT_EQ (pixelAt (5, 83), juce::Colours::white);
    EXPECT_EQ (pixelAt (5, 84), juce::Colours::blue);

    lf.setColour (shared::ui::headerBandColourId, juce::Colours::white);
    EXPECT_EQ (pixelAt (5, 83), juce::Colours::red);
    // The line is one pixel high: row 82 keeps the header's colour.
    EXPECT_EQ (pixelAt (5, 82), juce::Colours::white);

    // The look-and-feel is local and the content outlives it, so it must be detached first.
    content.setLookAndFeel (nullptr);
}
