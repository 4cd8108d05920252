#pragma once

// Colour ids of the profile tiles; in shared/gui because the palettes set them, included by the profile components.

namespace shared::ui
{
    /** The profiles panel. */
    enum ProfileColourIds : int
    {
        currentProfileTextColourId = 0x2000012, // name of the current profile's tile; save button text
        otherProfileTextColourId   = 0x2000013, // names of the other tiles
        profileWarningTextColourId = 0x2000014, // warning text of a tile
        profileHeaderIconColourId  = 0x2001020  // the panel header's add and import icons and the tiles' save icon (outside the range the other families take)
    };
}
