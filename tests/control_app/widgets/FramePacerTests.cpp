#include "control_app/widgets/FramePacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** The times of the frames a pacer lets through when the display refreshes at the given rate. */
    std::vector<double> framesOver (FramePacer& pacer, double refreshHz, double fromMs, double toMs)
    {
        std::vector<double> frames;

        for (auto now = fromMs; now < toMs; now += 1000.0 / refreshHz)
            if (pacer.isFrameDue (now))
                frames.push_back (now);

        return frames;
    }
}

TEST (FramePacer, KeepsItsFrameRateAtAnyRefreshRateFromItUp)
{
    for (const auto refreshHz : { 25.0, 30.0, 50.0, 60.0, 100.0, 144.0, 240.0 })
    {
        FramePacer pacer (25);
        const auto frames = framesOver (pacer, refreshHz, 0.0, 10000.0);
        EXPECT_NEAR ((double) frames.size(), 250.0, 2.0) << refreshHz << " Hz";

        // No two frames closer than one refresh, none further apart than the interval and one refresh.
        for (size_t i = 1; i < frames.size(); ++i)
            EXPECT_LE (frames[i] - frames[i - 1], 40.0 + 1000.0 / refreshHz + 0.01) << refreshHz << " Hz, frame " << i;
    }
}

TEST (FramePacer, ShowsAFrameAtOnceAndDropsWhatAStallMissed)
{
    FramePacer pacer (25);
    EXPECT_TRUE (pacer.isFrameDue (1000.0)) << "the first refresh";
    EXPECT_FALSE (pacer.isFrameDue (1010.0));

    // A second without refreshes: one frame, then the rate again, not the 25 frames it missed.
    EXPECT_TRUE (pacer.isFrameDue (2040.0));
    EXPECT_EQ (framesOver (pacer, 100.0, 2050.0, 2150.0).size(), 2u);

    // A refresh that comes a little early (the display's timer jitters) still shows the frame.
    FramePacer jittery (25);
    EXPECT_TRUE (jittery.isFrameDue (0.0));
    EXPECT_TRUE (jittery.isFrameDue (39.0));

    pacer.reset();
    EXPECT_TRUE (pacer.isFrameDue (2151.0)) << "after a reset";
}
