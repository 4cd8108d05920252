/*
 * Maps a speaker group id to a name and a colour through one constant table, so both lookups treat
 * an id alike.
 */
#include "control_app/widgets/dsp/SpeakerGroups.h"

namespace speakerGroups
{
    namespace
    {
        struct Group
        {
            const char* name;
            // Alpha comes first: 0xff is opaque, 0x99 (153 of 255) is 60 % opaque.
            juce::uint32 colour;
        };

        // By id; the last entry serves every id that names no group.
        constexpr std::array<Group, 6> groups { {
            { "HEIGHTS",  0xff7c63f7 },
            { "SIDES",    0xff2d82d7 },
            { "FRONTS",   0xff572c7a },
            { "SUBS",     0xff00a177 },
            { "STEREO",   0xff572c7a },
            { "NO GROUP", 0x99d3d3d3 }
        } };

        // The id is the row number, so the order of the rows matters. A negative id fails the
        // range test and gets the same row as noGroup.
        const Group& groupOf (int id)
        {
            return groups[juce::isPositiveAndBelow (id, (int) noGroup) ? (size_t) id : (size_t) noGroup];
        }
    }

    juce::String getName (int id)    { return groupOf (id).name; }
    juce::Colour getColour (int id)  { return juce::Colour (groupOf (id).colour); }
}
