/*
 * Draws key images and dial titles into transparent bitmaps and fills the dial's SVG template,
 * then packs each result as a Base64 data URL. The draw functions return images, and their render
 * counterparts encode them through toPngDataUrl(). Text is turned into glyph paths, so that it can
 * be centred by its visible shape and outlined. The dial goes another way: value and scale become
 * arc paths, these are written into the caller's XML template, and its text is encoded.
 */
#include "streamdeck_plugin/render/StreamDeckRendering.h"

#include <cstring>

#include "shared/gui/OpenSansTypefaces.h"

namespace streamdeck
{
    namespace
    {
        juce::Font boldFont (float height, float extraKerning)
        {
            return juce::Font (shared::ui::OpenSansTypefaces::get (shared::ui::TeskLookAndFeel::Face::bold))
                       .withHeight (height)
                       .withExtraKerningFactor (extraKerning);
        }

        // Moves the glyphs so that the centre of their ink, not of their line box, meets the
        // centre of the area. Text without ink, such as blanks, gives an empty path with no useful
        // bounds and is returned as it is.
        juce::Path centredIn (const juce::GlyphArrangement& glyphs, juce::Rectangle<float> area)
        {
            juce::Path path;
            glyphs.createPath (path);

            if (! path.isEmpty())
            {
                const auto offset = area.getCentre() - path.getBounds().getCentre();
                path.applyTransform (juce::AffineTransform::translation (offset.x, offset.y));
            }

            return path;
        }

        void drawOutlinedText (juce::Graphics& g, const juce::String& text, juce::Font font, juce::Rectangle<float> area,
                               juce::Justification justification)
        {
            if (text.isEmpty() || area.isEmpty())
                return;

            juce::GlyphArrangement glyphs;
            // At most two lines, and a horizontal scale of 1 forbids squeezing the letters. As
            // centredIn() then moves the block as a whole, the justification only decides how the
            // two lines stand to each other.
            glyphs.addFittedText (font, text.toUpperCase(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  justification, 2, 1.0f);
            const auto path = centredIn (glyphs, area);
            g.setColour (textOutline);
            // Stroked before the fill, which covers the inner half of the line: of the 0.5 width,
            // 0.25 remains visible around the letters.
            g.strokePath (path, juce::PathStrokeType (0.5f));
            g.setColour (textFill);
            g.fillPath (path);
        }

        juce::Image clearImage (int size)
        {
            juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
            return image;
        }

        // Looks only at direct children of the parent; an id that is not found there is skipped
        // silently.
        void setChildAttribute (juce::XmlElement& parent, const juce::String& id, const juce::String& attribute, const juce::String& value)
        {
            if (auto* child = parent.getChildByAttribute ("id", id))
                child->setAttribute (attribute, value);
        }

        void setChildText (juce::XmlElement& parent, const juce::String& id, const juce::String& text)
        {
            if (auto* child = parent.getChildByAttribute ("id", id))
            {
                // The template is used again, so the old text has to go first: otherwise "21"
                // after "20" would read "2021".
                child->deleteAllChildElements();
                child->addTextElement (text);
            }
        }

        // The fixed 0 is the ellipse's rotation, and the 1 after the large-arc flag draws towards
        // growing angles, which is clockwise on screen.
        juce::String arcPath (double fromX, double fromY, double radius, int largeArc, double toX, double toY)
        {
            char text[256];
            std::snprintf (text, sizeof (text), "M %.4f %.4f A %.4f %.4f 0 %d 1 %.4f %.4f",
                           fromX, fromY, radius, radius, largeArc, toX, toY);
            return text;
        }
    }

    juce::File getPackageFolder()
    {
        return juce::File::getCurrentWorkingDirectory();
    }

    std::unique_ptr<juce::XmlElement> loadSvgIcon (const juce::File& packageFolder, const juce::String& relativePath)
    {
        // The parts are joined as plain text, so relativePath has to bring its own leading
        // separator.
        const auto file = juce::File (packageFolder.getFullPathName() + relativePath + ".svg");

        if (! file.existsAsFile())
            return {};

        return juce::XmlDocument::parse (file);
    }

    std::unique_ptr<juce::XmlElement> loadSvgIcon (const juce::String& relativePath)
    {
        return loadSvgIcon (getPackageFolder(), relativePath);
    }

    float getKeyBodyFontHeight (const juce::String& body)
    {
        if (body.length() == 1)
            return 42.0f;

        int longest = 0;

        // Words are split at blanks only: "MIX ON" has a longest word of 3 and gets 24, "MUTE"
        // gets 20. An empty label ends with 0 and gets 24.
        for (const auto& word : juce::StringArray::fromTokens (body, " ", ""))
            longest = std::max (longest, word.length());

        return longest < 4 ? 24.0f : 20.0f;
    }

    juce::Image drawKeyImage (const juce::XmlElement* icon, const juce::String& header, const juce::String& body)
    {
        auto image = clearImage (keyImageSize);
        juce::Graphics g (image);
        const juce::Rectangle<float> full (0.0f, 0.0f, (float) keyImageSize, (float) keyImageSize);

        if (icon != nullptr)
        {
            // Held only while the icon is built and drawn. On another thread this waits for the
            // message thread, which must not be waiting for the caller at that moment.
            const juce::MessageManagerLock lock;

            if (auto drawable = juce::Drawable::createFromSVG (*icon))
                drawable->drawWithin (g, full, juce::RectanglePlacement::centred, 1.0f);
        }

        const auto headerHeight = std::min (full.getHeight(), keyHeaderHeight);
        const juce::Rectangle<float> headerArea (0.0f, 0.0f, full.getWidth(), headerHeight);
        // For a 144 key this is a square of 101.36: 21.32 is left free on either side, and it runs
        // from 34.28 down to 135.64.
        const juce::Rectangle<float> bodyArea (21.32f, headerHeight, std::max (full.getWidth() - 42.64f, 0.0f),
                                               std::max (std::min (full.getHeight() - headerHeight, 101.36f), 0.0f));

        if (header.isNotEmpty())
        {
            juce::GlyphArrangement glyphs;
            // One line only; a title wider than the key is cut short with an ellipsis.
            glyphs.addCurtailedLineOfText (boldFont (keyHeaderFontHeight, 0.19f), header.toUpperCase(), 0.0f, 0.0f,
                                           headerArea.getWidth(), true);
            glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), headerArea.getX(), headerArea.getY(), headerArea.getWidth(),
                                  headerArea.getHeight(), juce::Justification::centred);
            g.setColour (textFill);
            g.fillPath (centredIn (glyphs, headerArea));
        }

        drawOutlinedText (g, body, boldFont (getKeyBodyFontHeight (body), 0.13f), bodyArea, juce::Justification::centred);
        return image;
    }

    juce::String renderKeyImage (const juce::XmlElement* icon, const juce::String& header, const juce::String& body)
    {
        return toPngDataUrl (drawKeyImage (icon, header, body));
    }

    juce::Image drawDialHeader (const juce::String& text)
    {
        auto image = clearImage (dialHeaderSize);
        juce::Graphics g (image);
        // The area reaches from 10 to 100, so the text block is centred at x = 55; two lines are
        // aligned at their left edges.
        drawOutlinedText (g, text, boldFont (16.0f, 0.1f), { 10.0f, 0.0f, 90.0f, 100.0f }, juce::Justification::centredLeft);
        return image;
    }

    juce::String renderDialHeader (const juce::String& text)
    {
        return toPngDataUrl (drawDialHeader (text));
    }

    juce::String toPngDataUrl (const juce::Image& image)
    {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;

        if (! image.isValid() || ! format.writeImageToStream (image, png))
            return {};

        return "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getDataSize());
    }

    // Angles grow clockwise because y points down. For 50 on a scale of 0 to 100 with skew 1, p is
    // 0.5 and the angle is 120 + 150 = 270 degrees, so the track ends at the top, at (52.66,
    // 16.95). At the minimum the track has no length and only the thumb shows.
    DialArcPaths getDialArcPaths (double value, const DialScale& scale)
    {
        constexpr double cx = 52.66, cy = 50.0, r = 33.05;
        constexpr double start = 2.0 * juce::MathConstants<double>::pi / 3.0;
        constexpr double span = 5.0 * juce::MathConstants<double>::pi / 3.0;

        // A scale without extent (or a value off it) would give NaN coordinates: draw it at its ends.
        const auto extent = scale.maximum - scale.minimum;
        const auto linear = extent > 0.0 ? juce::jlimit (0.0, 1.0, (value - scale.minimum) / extent) : 0.0;
        // A skew below 1 spreads the lower part of the scale: with 0.5, a quarter of the range
        // already reaches half the arc. Zero, negative and non-finite skews count as 1.
        const auto skew = scale.skew > 0.0 && std::isfinite (scale.skew) ? scale.skew : 1.0;
        const auto p = std::pow (linear, skew);
        const auto a = start + p * span;
        const auto thumbEnd = a + juce::MathConstants<double>::pi / 36.0;
        // SVG needs the flag for arcs over 180 degrees, here once p exceeds 0.6. Without it the
        // short way round would be drawn.
        const int large = a - start > juce::MathConstants<double>::pi ? 1 : 0;

        const auto sx = cx + r * std::cos (start), sy = cy + r * std::sin (start);
        const auto ex = cx + r * std::cos (a), ey = cy + r * std::sin (a);
        const auto tx = cx + r * std::cos (thumbEnd), ty = cy + r * std::sin (thumbEnd);

        return { arcPath (sx, sy, r, large, ex, ey), arcPath (ex, ey, r, 0, tx, ty) };
    }

    juce::String getDialValueText (double value)
    {
        auto v = std::abs ((float) value);
        float whole = 0.0f;
        const auto fraction = std::modf (v, &whole);

        // Prints a tiny remainder as the whole number: 0.00000005 shows "0", not "5e-08". From a
        // million on, %g turns to exponents, so 1000000 shows "1e+06".
        if (fraction > -1e-7f && fraction < 1e-7f)
            v = whole;

        char text[64];
        std::snprintf (text, sizeof (text), "%g", (double) v);
        return text;
    }

    juce::String renderDialArcSvg (double value, const DialScale& scale, juce::XmlElement* dialTemplate)
    {
        if (dialTemplate == nullptr)
            return {};

        const auto paths = getDialArcPaths (value, scale);
        // All four elements are overwritten on each call, so nothing of an earlier value remains,
        // and empty units clear the old ones.
        setChildAttribute (*dialTemplate, "track", "d", paths.track);
        setChildAttribute (*dialTemplate, "thumb", "d", paths.thumb);
        setChildText (*dialTemplate, "value", getDialValueText (value));
        setChildText (*dialTemplate, "units", scale.units);
        return toSvgDataUrl (dialTemplate->toString());
    }

    juce::String toSvgDataUrl (const juce::String& svgText)
    {
        // Base64: hosts decode only data URLs that say so, and draw nothing for plain text ones.
        const auto utf8 = svgText.toUTF8();
        // The length is counted in bytes, not characters: a degree sign takes two in UTF-8, and a
        // character count would cut off the end of the SVG.
        return juce::String (svgDataUrlPrefix) + juce::Base64::toBase64 (utf8.getAddress(), std::strlen (utf8.getAddress()));
    }
}
