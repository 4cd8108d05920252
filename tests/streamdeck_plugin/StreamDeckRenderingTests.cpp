/*
 * Checks the key and dial pictures by decoding them back and looking at the result. Key images and
 * dial headers are PNG data URLs or images whose pixels are counted in chosen rows and columns,
 * and some are also compared with stored reference PNGs. Dial arcs are SVG: their path strings are
 * compared as text, and the filled template is parsed again to read its parts. The package folder
 * supplies the icons and the template, the reference folder the expected pictures.
 */
#include "streamdeck_plugin/render/StreamDeckRendering.h"
#include "tests/support/streamdeck/PictureDataUrl.h"

#include <gtest/gtest.h>

using namespace streamdeck;
using tavra::test::svgTextOf;

namespace
{
    const juce::File packageFolder (TAVRA_STREAMDECK_PACKAGE_DIR);
    const juce::File referenceFolder (TAVRA_STREAMDECK_REFERENCE_DIR);

    // Returns a null image for another prefix or for broken Base64. Its width and height are 0, so
    // the size assertions in the tests catch it.
    juce::Image decodePngDataUrl (const juce::String& url)
    {
        const juce::String prefix ("data:image/png;base64,");

        if (! url.startsWith (prefix))
            return {};

        juce::MemoryOutputStream png;

        if (! juce::Base64::convertFromBase64 (png, url.substring (prefix.length())))
            return {};

        return juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
    }

    /** Pixels drawn in the text's light fill within the rows. */
    int textPixels (const juce::Image& image, int firstRow, int endRow, int firstColumn = 0)
    {
        int count = 0;

        // The end row is exclusive and cut to the image height, so a range may reach past a
        // smaller image.
        for (int y = firstRow; y < std::min (endRow, image.getHeight()); ++y)
            for (int x = firstColumn; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);

                // Both limits leave out half-transparent edge pixels and darker colours, so the
                // count covers the solid parts of the letters.
                if (pixel.getAlpha() > 200 && pixel.getBrightness() > 0.8f)
                    ++count;
            }

        return count;
    }

    // Counts pixels of whatever colour that are not fully transparent, faint edges included. That
    // makes it the stricter check for an area that must stay empty.
    int inkedPixels (const juce::Image& image, int firstRow, int endRow)
    {
        int count = 0;

        for (int y = firstRow; y < std::min (endRow, image.getHeight()); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return count;
    }

    /** Compares with the reference PNG of that name; writes it when missing (the test then fails so
        that someone looks at it). Channels may differ by `tolerance`, and a few pixels (anti-aliasing
        of another rasteriser) by more.
    */
    void expectMatchesReference (const juce::Image& image, const juce::String& name, int tolerance = 24)
    {
        const auto file = referenceFolder.getChildFile (name + ".png");

        // Setting the environment variable to a non-empty value rewrites existing references too,
        // and each test doing so fails on that run.
        if (! file.existsAsFile() || juce::SystemStats::getEnvironmentVariable ("TAVRA_UPDATE_STREAMDECK_REFERENCES", {}).isNotEmpty())
        {
            file.getParentDirectory().createDirectory();
            // An output stream on an existing file appends to it in JUCE, so the old picture has
            // to be deleted first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
            ADD_FAILURE() << "reference written, look at it: " << file.getFullPathName();
            return;
        }

        const auto reference = juce::ImageFileFormat::loadFrom (file);
        // The loop below reads both images at the same coordinates, so their sizes must agree
        // before it starts.
        ASSERT_EQ (reference.getBounds(), image.getBounds());
        int differing = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = image.getPixelAt (x, y), b = reference.getPixelAt (x, y);
                const auto worst = std::max ({ std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                                               std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
                differing += worst > tolerance ? 1 : 0;
            }

        // Half a percent of the pixels may differ by more than the tolerance: 20736 / 200 = 103
        // for a 144 x 144 key, 50 for a 100 x 100 dial header.
        EXPECT_LE (differing, image.getWidth() * image.getHeight() / 200) << name;
    }
}

TEST (StreamDeckRendering, KeyImagesAre144PngsWithTextInTheBandAndTheBody)
{
    struct Case { const char* body; float fontHeight; };
    // Longer texts get smaller type: one character 42, six characters 24, eight characters 20. At
    // 23 characters the height is still 20, so it does not shrink further there.
    const Case cases[] = { { "M", 42.0f }, { "ON AIR", 24.0f }, { "MUTE ALL", 20.0f }, { "LISTEN TO THE ROOM NOW", 20.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        EXPECT_EQ (getKeyBodyFontHeight (c.body), c.fontHeight);

        const auto url = renderKeyImage (nullptr, "Speakers", c.body);
        ASSERT_TRUE (url.startsWith ("data:image/png;base64,"));
        const auto image = decodePngDataUrl (url);
        ASSERT_EQ (image.getWidth(), 144);
        ASSERT_EQ (image.getHeight(), 144);
        // The header band is counted up to row 33 and the body from row 35, so each text has to
        // show up in its own area.
        EXPECT_GT (textPixels (image, 0, 34), 30);
        EXPECT_GT (textPixels (image, 35, 144), 30);
        EXPECT_EQ (image.getPixelAt (0, 143).getAlpha(), 0); // no icon: transparent around the texts
    }

    // A larger font inks more of the body.
    EXPECT_GT (textPixels (drawKeyImage (nullptr, {}, "M"), 35, 144), textPixels (drawKeyImage (nullptr, {}, "MM"), 35, 144) / 2);
}

TEST (StreamDeckRendering, ALongHeaderStaysOnOneLineInsideItsBand)
{
    const auto image = drawKeyImage (nullptr, "A header far too long for the band of the key", {});
    EXPECT_GT (inkedPixels (image, 0, 35), 100);
    // No ink at all below the band proves that the header was neither wrapped to a second line nor
    // drawn too low.
    EXPECT_EQ (inkedPixels (image, 35, 144), 0);
    EXPECT_EQ (inkedPixels (drawKeyImage (nullptr, {}, {}), 0, 144), 0);
}

TEST (StreamDeckRendering, DrawsThePackageIconBehindTheTextsAndSkipsAMissingOne)
{
    const auto icon = loadSvgIcon (packageFolder, "/imgs/key_icons/mute_1");
    ASSERT_NE (icon, nullptr);
    EXPECT_EQ (loadSvgIcon (packageFolder, "/imgs/key_icons/no_such_icon"), nullptr);

    const auto image = drawKeyImage (icon.get(), "Speakers", "Mute");
    const auto corner = image.getPixelAt (20, 125);
    // The text-only key is transparent around its texts, so an opaque pixel near the lower left
    // corner can be put down to the icon.
    EXPECT_EQ (corner.getAlpha(), 255);
    EXPECT_GT (corner.getRed(), 150); // the icon's red key
    expectMatchesReference (image, "key_mute_on");
    expectMatchesReference (drawKeyImage (nullptr, "Volume", "-20"), "key_text_only");
}

TEST (StreamDeckRendering, DialHeadersAre100PngsWithTheTitleRightOfTheMargin)
{
    const auto image = decodePngDataUrl (renderDialHeader ("Master volume"));
    ASSERT_EQ (image.getWidth(), 100);
    ASSERT_EQ (image.getHeight(), 100);
    EXPECT_GT (textPixels (image, 0, 100, 10), 50);
    // The difference between the two counts is the text in columns 0 to 9, so zero means the left
    // margin is free of it.
    EXPECT_EQ (textPixels (image, 0, 100) - textPixels (image, 0, 100, 10), 0);
    expectMatchesReference (image, "dial_header");
}

TEST (StreamDeckRendering, ArcPathsFollowTheValuesPlaceOnTheScale)
{
    struct Case { double value; DialScale scale; const char* track; const char* thumb; };
    // The track runs clockwise on a circle of radius 33.05 around (52.66, 50), from 30 degrees
    // left of the bottom to 30 degrees right of it, 300 degrees in all. On the dB scale -30 is
    // halfway, 150 degrees, which is the top point (52.66, 16.95). The third scale number bends
    // the scale: 50 of 100 with 2.0 lands at 0.5 squared = 0.25, or 75 degrees. The large-arc flag
    // is 1 for the full 300 degrees. The thumb is a 5 degree arc that starts where the track ends.
    const Case cases[] = {
        { -60.0, { -60.0, 0.0, 1.0, "dB" }, "M 36.1350 78.6221 A 33.0500 33.0500 0 0 1 36.1350 78.6221",
                                             "M 36.1350 78.6221 A 33.0500 33.0500 0 0 1 33.7033 77.0730" },
        { -30.0, { -60.0, 0.0, 1.0, "dB" }, "M 36.1350 78.6221 A 33.0500 33.0500 0 0 1 52.6600 16.9500",
                                             "M 52.6600 16.9500 A 33.0500 33.0500 0 0 1 55.5405 17.0758" },
        { 0.0, { -60.0, 0.0, 1.0, "dB" },   "M 36.1350 78.6221 A 33.0500 33.0500 0 1 1 69.1850 78.6221",
                                             "M 69.1850 78.6221 A 33.0500 33.0500 0 0 1 66.6275 79.9535" },
        { 50.0, { 0.0, 100.0, 2.0, "%" },   "M 36.1350 78.6221 A 33.0500 33.0500 0 0 1 20.7362 41.4460",
                                             "M 20.7362 41.4460 A 33.0500 33.0500 0 0 1 21.6032 38.6962" },
        // No extent, or a value beyond the scale: drawn at an end, never with NaN coordinates.
        { 5.0, { 5.0, 5.0, 1.0, "" },        "M 36.1350 78.6221 A 33.0500 33.0500 0 0 1 36.1350 78.6221",
                                             "M 36.1350 78.6221 A 33.0500 33.0500 0 0 1 33.7033 77.0730" },
        { 10.0, { -60.0, 0.0, 1.0, "dB" },  "M 36.1350 78.6221 A 33.0500 33.0500 0 1 1 69.1850 78.6221",
                                             "M 69.1850 78.6221 A 33.0500 33.0500 0 0 1 66.6275 79.9535" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto paths = getDialArcPaths (c.value, c.scale);
        EXPECT_EQ (paths.track, c.track);
        EXPECT_EQ (paths.thumb, c.thumb);
    }
}

TEST (StreamDeckRendering, DialValuesAreShownWithoutSignInShortestForm)
{
    // The sign is dropped and six significant digits are kept, so 123456.7 becomes 123457, while
    // 20.5 keeps its fraction and whole numbers get no decimal point.
    const std::pair<double, const char*> cases[] = { { -20.0, "20" }, { 20.5, "20.5" }, { -0.5, "0.5" }, { 0.1, "0.1" },
                                                     { 123456.7, "123457" }, { 0.0, "0" }, { -127.0, "127" } };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (getDialValueText (value), text) << value;
}

TEST (StreamDeckRendering, DialPicturesFillTheTemplatesTrackThumbValueAndUnits)
{
    auto dialTemplate = loadSvgIcon (packageFolder, "/imgs/dial/dial");
    ASSERT_NE (dialTemplate, nullptr);

    const DialScale scale { -60.0, 0.0, 1.0, "dB" };
    const auto url = renderDialArcSvg (-20.0, scale, dialTemplate.get());
    ASSERT_TRUE (url.startsWith ("data:image/svg+xml;base64,")) << "hosts draw no SVG data URL that is not Base64";

    const auto svg = juce::XmlDocument::parse (svgTextOf (url));
    ASSERT_NE (svg, nullptr);
    // getChildByAttribute searches direct children and not deeper ones, so the template must keep
    // these four ids right under its root element.
    EXPECT_EQ (svg->getChildByAttribute ("id", "track")->getStringAttribute ("d"), getDialArcPaths (-20.0, scale).track);
    EXPECT_EQ (svg->getChildByAttribute ("id", "thumb")->getStringAttribute ("d"), getDialArcPaths (-20.0, scale).thumb);
    EXPECT_EQ (svg->getChildByAttribute ("id", "value")->getAllSubText(), "20");
    EXPECT_EQ (svg->getChildByAttribute ("id", "units")->getAllSubText(), "dB");
    EXPECT_TRUE (svgTextOf (url).contains ("<?xml"));

    // The same template serves the next value.
    const auto next = juce::XmlDocument::parse (svgTextOf (renderDialArcSvg (-10.5, scale, dialTemplate.get())));
    EXPECT_EQ (next->getChildByAttribute ("id", "value")->getAllSubText(), "10.5");

    // A template without some of the parts is filled where it can be.
    juce::XmlElement bare ("svg");
    bare.createNewChildElement ("path")->setAttribute ("id", "track");
    // The searched text is the end of the full-scale track, large-arc flag included. The thumb,
    // value and units have no element here and must be skipped without a crash.
    EXPECT_TRUE (svgTextOf (renderDialArcSvg (0.0, scale, &bare)).contains ("0 1 1 69.1850 78.6221"));
    // Without a template the result is an empty string and not a data URL with nothing in it.
    EXPECT_EQ (renderDialArcSvg (0.0, scale, nullptr), juce::String());
}
