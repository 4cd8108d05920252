#pragma once

#include <juce_core/juce_core.h>

namespace shared
{
    /** The band types of the room-correction EQ, numbered as the device numbers them (the value of a
        band's "T" parameter). The coefficient functions take the plain int; any value outside 0-14 is
        treated as a pass-through.
    */
    enum class FilterType : int
    {
        lowPass1stOrder = 0,
        lowPass2ndOrder = 1,
        highPass1stOrder = 2,
        highPass2ndOrder = 3,
        lowShelf1stOrder = 4,
        lowShelf2ndOrder = 5,
        highShelf1stOrder = 6,
        highShelf2ndOrder = 7,
        parametric = 8,
        bandPass2ndOrder = 9,
        bandReject2ndOrder = 10,
        bypass = 11,
        allPass1stOrder = 12,
        allPass2ndOrder = 13,
        mute = 14
    };

    constexpr int numFilterTypes = 15;

    /** The name the device server gives a band type ("LP - 1st Order" ... "Mute"), in the order of the
        band type lookup; an empty string for a value outside 0-14.
    */
    juce::String getFilterTypeName (int type);

    /** All fifteen names, index = type. */
    juce::StringArray getFilterTypeNames();

    /** Whether a band's settings can be designed: a positive finite sample rate, a finite frequency, and
        a finite gain and a positive finite Q where the type uses them. Anything else designs as a
        pass-through, so that no NaN or infinity ever reaches a device.
    */
    bool hasDesignableSettings (float sampleRate, int type, float frequency, float gainDb, float q) noexcept;
}
