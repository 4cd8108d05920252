#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The program's artwork, drawn in white: the control bar, the windows' header and the About box recolour it
// to the scheme's text colour.
namespace ProductArtwork
{
    /** The light/dark toggle: a ring with its right half filled. */
    inline constexpr const char* lightDarkSymbol = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 15 15" width="15" height="15">
  <circle cx="7.5" cy="7.5" r="6.5" fill="none" stroke="#FFFFFF" stroke-width="1.5"/>
  <path d="M7.5 1 A6.5 6.5 0 0 1 7.5 14 Z" fill="#FFFFFF"/>
</svg>)svg";

    /** The small logo in the middle of the bar: a ring and a row of level bars. */
    inline constexpr const char* smallLogo = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 102.98 14.21" width="102.98" height="14.21">
  <circle cx="7.1" cy="7.1" r="6.2" fill="none" stroke="#FFFFFF" stroke-width="1.6"/>
  <circle cx="7.1" cy="7.1" r="2.2" fill="#FFFFFF"/>
  <rect x="20" y="5.5" width="3" height="3.2" fill="#FFFFFF"/>
  <rect x="27" y="3.5" width="3" height="7.2" fill="#FFFFFF"/>
  <rect x="34" y="1.5" width="3" height="11.2" fill="#FFFFFF"/>
  <rect x="41" y="0" width="3" height="14.21" fill="#FFFFFF"/>
  <rect x="48" y="1.5" width="3" height="11.2" fill="#FFFFFF"/>
  <rect x="55" y="3.5" width="3" height="7.2" fill="#FFFFFF"/>
  <rect x="62" y="5.5" width="3" height="3.2" fill="#FFFFFF"/>
  <rect x="72" y="6.3" width="30.98" height="1.6" fill="#FFFFFF"/>
</svg>)svg";

    /** The product's wordmark: "TAVRA" in block letters. */
    inline constexpr const char* wordmark = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2714.7 308.5" width="2714.7" height="308.5">
  <rect x="0" y="0" width="440" height="70" fill="#FFFFFF"/>
  <rect x="185" y="0" width="70" height="308.5" fill="#FFFFFF"/>
  <polygon points="560,308.5 745,0 815,0 1000,308.5 925,308.5 780,65 635,308.5" fill="#FFFFFF"/>
  <rect x="690" y="190" width="180" height="60" fill="#FFFFFF"/>
  <polygon points="1120,0 1195,0 1340,243 1485,0 1560,0 1375,308.5 1305,308.5" fill="#FFFFFF"/>
  <rect x="1680" y="0" width="70" height="308.5" fill="#FFFFFF"/>
  <rect x="1680" y="0" width="400" height="60" fill="#FFFFFF"/>
  <rect x="2020" y="0" width="60" height="180" fill="#FFFFFF"/>
  <rect x="1680" y="120" width="400" height="60" fill="#FFFFFF"/>
  <polygon points="1900,180 1980,180 2120,308.5 2040,308.5" fill="#FFFFFF"/>
  <polygon points="2274.7,308.5 2459.7,0 2529.7,0 2714.7,308.5 2639.7,308.5 2494.7,65 2349.7,308.5" fill="#FFFFFF"/>
  <rect x="2404.7" y="190" width="180" height="60" fill="#FFFFFF"/>
</svg>)svg";

    /** The MIXER button's icon: three faders. */
    inline constexpr const char* mixerIcon = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">
  <rect x="4" y="2" width="2" height="20" fill="#FFFFFF"/>
  <rect x="11" y="2" width="2" height="20" fill="#FFFFFF"/>
  <rect x="18" y="2" width="2" height="20" fill="#FFFFFF"/>
  <rect x="2" y="14" width="6" height="4" fill="#FFFFFF"/>
  <rect x="9" y="6" width="6" height="4" fill="#FFFFFF"/>
  <rect x="16" y="11" width="6" height="4" fill="#FFFFFF"/>
</svg>)svg";

    /** The drawable of the SVG text, or null when it does not parse. */
    inline constexpr juce::uint32 drawnColour = 0xffffffff;

    inline std::unique_ptr<juce::Drawable> createDrawable (const char* svgText)
    {
        const auto svg = juce::parseXML (juce::String (svgText));
        return svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;
    }
}
