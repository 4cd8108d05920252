#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The speaker groups an output belongs to (its "groupIndex": one id or an array of ids): their names,
    colours and the order their rows are shown in. The speaker groups panel, the room panel's output
    buttons, the EQ editor and the meter highlight share them.
*/
namespace speakerGroups
{
    enum Id : int
    {
        heights = 0,
        sides   = 1,
        fronts  = 2,
        subs    = 3,
        stereo  = 4,
        noGroup = 5   // any id that is not one of the above
    };

    inline constexpr std::array<int, 6> displayOrder { heights, sides, fronts, stereo, subs, noGroup };

    /** "HEIGHTS", "SIDES", "FRONTS", "SUBS", "STEREO", or "NO GROUP" for any other id. */
    juce::String getName (int id);

    /** The group's colour; a dim light grey for any other id. */
    juce::Colour getColour (int id);
}
