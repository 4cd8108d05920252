#pragma once

// Colour ids of the speaker-group buttons; in shared/gui because the palettes set them, included by the group components.

namespace shared::ui
{
    /** Speaker-group buttons. */
    enum SpeakerGroupColourIds : int
    {
        speakerGroupOffColourId    = 0x2000015, // fill, off
        speakerGroupOnColourId     = 0x2000016, // fill, on
        speakerGroupOnTextColourId = 0x2000017  // text, on
    };
}
