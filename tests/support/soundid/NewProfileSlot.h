#pragma once

#include "tests/support/control_app/FixtureQueries.h"

namespace tavra::test
{
    /** Plays the device making the slot of a new profile in a "Profiles" tree: the first slot that holds
        no profile becomes valid and selected. Its index, or -1 when every slot holds one.
    */
    inline int makeNewProfileSlot (const juce::ValueTree& profiles)
    {
        for (const auto& slot : profiles)
            if (slot.hasType ("Profile") && ! (bool) valueOf (slot, "profileValid"))
            {
                const auto index = (int) slot["index"];
                setValue (slot, "profileValid", 1);
                setValue (profiles, "CurProfile", index);
                return index;
            }

        return -1;
    }
}
