#pragma once

#include "device_server/models/common/RoomCorrectionFilterState.h"

#include <vector>

/** The band-count rule of the room-correction models: a channel's count ("add") is the number of its
    free bands whose type is Parametric, and asking for another count converts free bands between
    Parametric and Bypass.
*/
class ParametricBandCount
{
public:
    static constexpr int parametric = 8, bypass = 11;

    /** The number of Parametric bands among the given ones. */
    static int count (const std::vector<RoomCorrectionFilterState*>& bands);

    /** Walks the free bands upward from the first: while the count is below the target (wanted, at most
        the number of free bands; below 0 asks for none) a Bypass band becomes Parametric at 1000 Hz and
        0 dB (F, G, then T, each notifying); while it is above, a Parametric band becomes Bypass. Bands
        of other types are left alone, so the count may stop short of the target.
    */
    static void apply (const std::vector<RoomCorrectionFilterState*>& freeBands, int wanted);
};
