#pragma once

#include "streamdeck_plugin/render/StreamDeckRendering.h"

namespace tavra::test
{
    /** The SVG text of a Base64 SVG data URL as the plug-in sends it; empty for anything else. */
    inline juce::String svgTextOf (const juce::String& url)
    {
        const juce::String prefix (streamdeck::svgDataUrlPrefix);
        juce::MemoryOutputStream svg;

        if (! url.startsWith (prefix) || ! juce::Base64::convertFromBase64 (svg, url.substring (prefix.length())))
            return {};

        return svg.toUTF8();
    }
}
