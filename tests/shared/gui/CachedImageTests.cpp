#include "shared/gui/drawing/CachedImage.h"

#include <gtest/gtest.h>

#include <cstdlib>

using shared::ui::CachedImage;

namespace
{
    /** What a knob's image holds: transparent margins, a disc of one colour with soft edges, marks and text. */
    juce::Image renderedAt (float scale)
    {
        juce::Image image (juce::Image::ARGB, (int) (100 * scale), (int) (100 * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::darkgrey);
        g.fillEllipse (9.0f, 5.0f, 82.0f, 82.0f);

        for (int i = 0; i < 12; ++i)
            g.drawLine (juce::Line<float>::fromStartAndAngle ({ 50.0f, 46.0f }, 44.0f, (float) i * 0.5f).withShortenedStart (38.0f), 1.0f);

        g.setColour (juce::Colours::red.withAlpha (0.5f));
        g.fillRect (60.0f, 70.0f, 7.5f, 20.0f);
        g.setColour (juce::Colours::white);
        g.fillRect (12.0f, 84.0f, 20.0f, 1.0f); // a line
        g.setFont (12.0f);
        g.drawText ("-24 dB", 20, 88, 60, 12, juce::Justification::centred);
        return image;
    }

    /** The same drawing twice over a background, from an offset (the cut one moved by whole device pixels as
        well), in a context at the image's scale or another.
    */
    void expectSameAsWholeImage (float scale, juce::Point<int> offset, juce::Image::PixelFormat format, float contextScale,
                                 juce::Point<int> deviceOffset = {})
    {
        const auto rendered = renderedAt (scale);
        const CachedImage cached (rendered, scale);
        juce::Image whole (format, (int) (120 * contextScale), (int) (120 * contextScale), true), cut = whole.createCopy();

        for (auto* target : { &whole, &cut })
        {
            juce::Graphics g (*target);
            g.addTransform (juce::AffineTransform::scale (contextScale));
            g.fillAll (juce::Colours::steelblue);
            g.setOrigin (offset);

            if (target == &whole)
                g.drawImageTransformed (rendered, juce::AffineTransform::translation (deviceOffset.toFloat()).scaled (1.0f / scale));
            else
                cached.draw (g, deviceOffset);
        }

        // Resampled from another place in the image, a pixel may round a level apart; at the image's scale none.
        const auto tolerance = contextScale == scale ? 0 : 2;
        int differences = 0;

        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
            {
                const auto a = whole.getPixelAt (x, y), b = cut.getPixelAt (x, y);
                const auto apart = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                               std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
                differences += apart > tolerance ? 1 : 0;
            }

        EXPECT_EQ (differences, 0) << "scale " << scale << " in " << contextScale << " at " << offset.toString()
                                   << (format == juce::Image::RGB ? " RGB" : " ARGB");
    }
}

TEST (CachedImage, DrawsPixelForPixelWhatTheWholeImageDrawsAtEachScale)
{
    for (auto scale : { 1.0f, 2.0f, 3.0f })
        for (auto offset : { juce::Point<int>(), juce::Point<int> (7, 3) })
            for (auto format : { juce::Image::ARGB, juce::Image::RGB })
                expectSameAsWholeImage (scale, offset, format, scale);

    expectSameAsWholeImage (2.0f, { 7, 3 }, juce::Image::RGB, 2.0f, { 0, 5 });

    // Until a window sets the scale of the screen it moved to, images of the old one are resampled.
    expectSameAsWholeImage (1.0f, { 7, 3 }, juce::Image::ARGB, 2.0f);
    expectSameAsWholeImage (2.0f, { 7, 3 }, juce::Image::RGB, 1.5f);
}

TEST (CachedImage, KeepsOnlyWhatIsNotTransparentAndFillsRunsOfOneColour)
{
    const CachedImage cached (renderedAt (2.0f), 2.0f);

    // The marks reach 44 around (50, 46), the text ends above 100: of the 200 x 200 image's margins only a
    // transparent pixel around them is kept.
    EXPECT_TRUE (juce::Rectangle<int> (11, 3, 178, 198).contains (cached.getBounds())) << cached.getBounds().toString();
    EXPECT_GT (cached.getBounds().getWidth(), 160);
    EXPECT_GT (cached.getNumFills(), 10);
    EXPECT_GT (cached.getNumPieces(), 10);

    // A line of one colour beside text is filled: the text alone is left to its pieces.
    const auto lineBesideText = [] (bool withLine)
    {
        juce::Image image (juce::Image::ARGB, 120, 20, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::grey);

        if (withLine)
            g.fillRect (44, 10, 56, 1);

        g.setColour (juce::Colours::white);
        g.setFont (12.0f);
        g.drawText ("-24", 0, 4, 40, 12, juce::Justification::centred);
        return CachedImage (image, 1.0f);
    };
    EXPECT_EQ (lineBesideText (true).getNumFills(), 1);
    EXPECT_EQ (lineBesideText (true).getNumPieces(), lineBesideText (false).getNumPieces());

    const auto disabled = cached.withHalvedAlpha();
    EXPECT_EQ (disabled.getBounds(), cached.getBounds());
    EXPECT_EQ (disabled.getNumFills(), 0); // half-transparent pixels are blended, never filled
    EXPECT_NEAR (disabled.getImage().getPixelAt (80, 80).getAlpha(), 128, 1);

    EXPECT_TRUE (CachedImage (juce::Image (juce::Image::ARGB, 40, 40, true), 1.0f).isNull());
    EXPECT_TRUE (CachedImage().withHalvedAlpha().isNull());
}
