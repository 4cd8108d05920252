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

    /** The model a product id of the maker's is (as messages name a device that could not be read): "TAVRA",
        "TAVRA Mini", "Lumo"; "TAVRA" for an id not known here. */
    inline juce::String modelNameOf (juce::uint16 productId)
    {
        switch (productId)
        {
            case tavraMiniProductId:                return "TAVRA Mini";
            case 0x000A: case 0x0006: case 0x0007: return "Lumo";
            default:                                return "TAVRA";
        }
    }

    inline std::vector<juce::uint32> shownProductIds()
    {
        const auto wanted = [] (juce::uint16 productId) { return ((juce::uint32) tavra::build::makerVendorId << 16) | productId; };
        return { wanted (tavraProductId), wanted (tavraMiniProductId) };
    }
}
