#pragma once

// Colour ids of the vertical faders; in shared/gui because the palettes set them, included by the slider drawing.

namespace shared::ui
{
    /** The vertical fader. */
    enum FaderColourIds : int
    {
        faderTrackAboveColourId = 0x2000026, // track above the thumb
        faderTrackBelowColourId = 0x2000027, // track below the thumb
        faderThumbColourId      = 0x200002f
    };
}
