#pragma once

// Colour ids of the mixer; in shared/gui because the palettes set them, included by the mixer components.

namespace shared::ui
{
    /** The mixer window: strips, mixes and their meters. */
    enum MixerColourIds : int
    {
        mixerBackgroundColourId           = 0x200001c, // mixer background and strip button fill
        stereoLinkColourId                = 0x200001d, // stereo-link button of a channel slot
        mixerLineColourId                 = 0x200001e, // mixer lines, outline of strip buttons
        mainMixColourId                   = 0x200001f,
        cueMixAColourId                   = 0x2000020,
        cueMixBColourId                   = 0x2000021,
        mixerMeterValueBackgroundColourId = 0x2000024, // value-label background of mixer-window meters
        mixNameTextColourId               = 0x200002a, // strip and mix name-label text
        mixHeaderBackgroundColourId       = 0x200002c  // mix header and monitoring section background
    };
}
