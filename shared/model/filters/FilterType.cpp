#include "shared/model/filters/FilterType.h"

#include <cmath>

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
        if (type < 0 || type >= numFilterTypes)
            return {};

        return filterTypeNames[type];
    }

    juce::StringArray getFilterTypeNames()
    {
        return juce::StringArray (filterTypeNames, numFilterTypes);
    }

    namespace
    {
        bool usesGain (int type) noexcept
        {
            return type >= static_cast<int> (FilterType::lowShelf1stOrder)
                && type <= static_cast<int> (FilterType::parametric);
        }

        bool usesQ (int type) noexcept
        {
            switch (static_cast<FilterType> (type))
            {
                case FilterType::lowPass2ndOrder:
                case FilterType::highPass2ndOrder:
                case FilterType::lowShelf2ndOrder:
                case FilterType::highShelf2ndOrder:
                case FilterType::parametric:
                case FilterType::allPass2ndOrder:
                    return true;
                default:
                    return false;
            }
        }
    }

    bool hasDesignableSettings (float sampleRate, int type, float frequency, float gainDb, float q) noexcept
    {
        return std::isfinite (sampleRate) && sampleRate > 0.0f && std::isfinite (frequency)
            && (! usesGain (type) || std::isfinite (gainDb))
            && (! usesQ (type) || (std::isfinite (q) && q > 0.0f));
    }
}
