/*
 * Turns filter type numbers into display names through one table whose index is the type number.
 */
#include "shared/model/FilterType.h"

namespace shared
{
    namespace
    {
        // Shown to users and stored in the device tree's type lookup: keep the texts as they are.
        constexpr const char* filterTypeNames[numFilterTypes] = {
            "LP - 1st Order",
            "LP - 2nd Order",
            "HP - 1st Order",
            "HP - 2nd Order",
            "LS - 1st Order",
            "LS - 2nd Order",
            "HS - 1st Order",
            "HS - 2nd Order",
            "Parametric",
            "Band Pass - 2nd Order",
            "Band Reject - 2nd Order",
            "Bypass",
            "All Pass - 1st Order",
            "All Pass - 2nd Order",
            "Mute"
        };
    }

    juce::String getFilterTypeName (int type)
    {
        // Both ends are checked because the number indexes the table directly: 0 gives "LP - 1st
        // Order", 14 gives "Mute", and -1 or numFilterTypes gives an empty string.
        if (type < 0 || type >= numFilterTypes)
            return {};

        return filterTypeNames[type];
    }

    juce::StringArray getFilterTypeNames()
    {
        return juce::StringArray (filterTypeNames, numFilterTypes);
    }
}
