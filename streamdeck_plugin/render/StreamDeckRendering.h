#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The pictures the plug-in sends to the Stream Deck host: key images (144 x 144 PNG: an icon of the
    package, an upper-case title band and a large label), the dial's title (100 x 100 PNG) and the
    dial's arc (the package's SVG template with the arc, the value and its units filled in).

    Texts are drawn in the embedded Open Sans Bold, white (0xfff2f2f2) with a dark outline on the label.
    Message thread (the SVG drawable is built under the message-manager lock).
*/
namespace streamdeck
{
    inline constexpr int keyImageSize = 144;
    inline constexpr float keyHeaderHeight = 34.28f;
    inline constexpr float keyHeaderFontHeight = 18.0f;
    inline constexpr int dialHeaderSize = 100;
    inline const juce::Colour textFill { 0xfff2f2f2 };
    inline const juce::Colour textOutline { 0xff202020 };

    /** The folder the host starts the plug-in in: its package folder. */
    juce::File getPackageFolder();

    /** The package's SVG file at folder + relativePath + ".svg"; none when missing or not XML. */
    std::unique_ptr<juce::XmlElement> loadSvgIcon (const juce::File& packageFolder, const juce::String& relativePath);
    std::unique_ptr<juce::XmlElement> loadSvgIcon (const juce::String& relativePath);

    /** The label's font height: 42 for one character, else 24 when its longest word is shorter than
        four characters, else 20.
    */
    float getKeyBodyFontHeight (const juce::String& body);

    juce::Image drawKeyImage (const juce::XmlElement* icon, const juce::String& header, const juce::String& body);
    juce::String renderKeyImage (const juce::XmlElement* icon, const juce::String& header, const juce::String& body);

    juce::Image drawDialHeader (const juce::String& text);
    juce::String renderDialHeader (const juce::String& text);

    /** "data:image/png;base64," and the PNG in Base64; empty when encoding fails. */
    juce::String toPngDataUrl (const juce::Image& image);

    /** What a dial's arc shows: its range, skew and units. */
    struct DialScale
    {
        double minimum = 0.0;
        double maximum = 0.0;
        double skew = 1.0;
        juce::String units;
    };

    /** The arc's paths: "M sx sy A r r 0 large 1 ex ey" and the thumb 5 degrees on from the end. */
    struct DialArcPaths
    {
        juce::String track;
        juce::String thumb;
    };

    /** The arc from 120 degrees over 300 degrees, centred at (52.66, 50), radius 33.05, for the value's
        position in the scale (skewed); a value outside the scale is drawn at its end.
    */
    DialArcPaths getDialArcPaths (double value, const DialScale& scale);

    /** The value as the dial shows it: without its sign, up to six significant digits ("20", "20.5"). */
    juce::String getDialValueText (double value);

    inline constexpr const char* svgDataUrlPrefix = "data:image/svg+xml;base64,";

    /** "data:image/svg+xml;base64," and the SVG text in Base64. */
    juce::String toSvgDataUrl (const juce::String& svgText);

    /** The template with "track" and "thumb" paths, "value" and "units" texts filled in, as an SVG data
        URL of the XML text (toSvgDataUrl); empty without a template. The template is changed.
    */
    juce::String renderDialArcSvg (double value, const DialScale& scale, juce::XmlElement* dialTemplate);
}
