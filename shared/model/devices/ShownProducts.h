#pragma once

#include "TavraBuildSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace shared
{
    /** The products a control program (the window, the Stream Deck plug-in) shows: the TAVRA and the
        TAVRA Mini, each as the device filter wants it, the maker's vendor id over the product id.
    */
    inline constexpr juce::uint16 tavraProductId = 0x000E;
    inline constexpr juce::uint16 tavraMiniProductId = 0x0013;

    inline std::vector<juce::uint32> shownProductIds()
    {
        const auto wanted = [] (juce::uint16 productId) { return ((juce::uint32) tavra::build::makerVendorId << 16) | productId; };
        return { wanted (tavraProductId), wanted (tavraMiniProductId) };
    }
}
