/*
 * Hides and shows a room panel on a window in each listed way and checks that its waves light from
 * loud meters only while the panel is showing, whether they were made before or during the hiding.
 */
#include "tests/control_app/panels/WindowHiding.h"
#include "tests/control_app/panels/room/RoomTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::room;

namespace
{
    /** Whether a frame with every post level at full scale lights the first wave at the next check
        (13 frames of 40 ms are the first beyond 500 ms).
    */
    bool wavesHearALoudFrame (BoundRoomPanel& room)
    {
        room.deliverPost (std::vector<int> (16, 65535));

        for (int i = 0; i < 13; ++i)
            room.panel.getWaveManager()->stepFrame();

        // The fade target is set by the check itself, so no messages need pumping as they would
        // for the alpha to get there.
        return room.panel.getWaveIndicator (0)->getFadeTarget() >= 1.0f;
    }
}

TEST (RoomPanelOnAWindow, ItsWavesTakeNoMetersWhileThePanelCannotBeSeenAndTakeThemAgainOnceItCan)
{
    for (const auto& hiding : windowHidings)
    {
        for (const auto wavesMadeWhileHidden : { false, true })
        {
            const auto what = juce::String (hiding.what) + (wavesMadeWhileHidden ? ", waves made while hidden" : "");
            BoundRoomPanel room;
            WindowOnTestDisplay window (room.panel);

            if (! wavesMadeWhileHidden)
                room.createWaves();

            hiding.apply (window, room.panel, true);
            ASSERT_FALSE (room.panel.isShowing()) << what;

            if (wavesMadeWhileHidden)
                room.createWaves();

            EXPECT_FALSE (wavesHearALoudFrame (room)) << what;

            hiding.apply (window, room.panel, false);
            ASSERT_TRUE (room.panel.isShowing()) << what;
            // The same waves get a second loud frame, which shows that hiding paused them and did
            // not cut them off for good.
            EXPECT_TRUE (wavesHearALoudFrame (room)) << what;
        }
    }
}
