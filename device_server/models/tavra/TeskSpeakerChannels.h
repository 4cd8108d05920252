#pragma once

#include <array>

/** The 16 speaker channels of the TAVRA's monitor path in the device's order, by full name and SMPTE
    name (what the room correction names its channels and the AES router its sources).
*/
struct TeskSpeakerChannels
{
    struct Channel
    {
        const char* name;
        const char* smpteName;
    };

    static constexpr std::array<Channel, 16> all {{
        { "LEFT", "L" }, { "RIGHT", "R" }, { "CENTER", "C" }, { "SUB", "LFE" },
        { "LEFT SURROUND", "LS" }, { "RIGHT SURROUND", "RS" }, { "LEFT REAR SURROUND", "LRS" }, { "RIGHT REAR SURROUND", "RRS" },
        { "LEFT WIDE", "LW" }, { "RIGHT WIDE", "RW" }, { "LEFT TOP FRONT", "LTF" }, { "RIGHT TOP FRONT", "RTF" },
        { "LEFT TOP MID", "LTM" }, { "RIGHT TOP MID", "RTM" }, { "LEFT TOP REAR", "LTR" }, { "RIGHT TOP REAR", "RTR" }
    }};
};
