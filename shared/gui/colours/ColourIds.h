#pragma once

// Every family of the program's own colour ids, for the palettes; a component includes only its family's header.

#include "shared/gui/colours/ButtonColourIds.h"
#include "shared/gui/colours/EqColourIds.h"
#include "shared/gui/colours/FaderColourIds.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/MeterColourIds.h"
#include "shared/gui/colours/MixerColourIds.h"
#include "shared/gui/colours/ProfileColourIds.h"
#include "shared/gui/colours/SliderColourIds.h"
#include "shared/gui/colours/SpeakerGroupColourIds.h"

namespace shared::ui
{
    /** The range of the program's own colour ids; the ids in it that no family names are never set. */
    enum OwnColourIdRange : int
    {
        firstOwnColourId = 0x2000000,
        lastOwnColourId  = 0x2000030
    };
}
