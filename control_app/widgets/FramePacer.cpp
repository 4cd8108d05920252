#include "control_app/widgets/FramePacer.h"

#include <algorithm>

namespace
{
    // A refresh that comes this early still shows the frame: the display's timer jitters by about this much.
    constexpr double refreshJitterMs = 2.0;
}

FramePacer::FramePacer (int framesPerSecond)
    : intervalMs (1000.0 / (double) std::max (1, framesPerSecond))
{
}

bool FramePacer::isFrameDue (double nowMs) noexcept
{
    if (nextFrameMs < 0.0)
    {
        nextFrameMs = nowMs + intervalMs;
        return true;
    }

    if (nowMs + refreshJitterMs < nextFrameMs)
        return false;

    nextFrameMs += intervalMs;

    // Missed frames are dropped, not caught up.
    if (nextFrameMs <= nowMs)
        nextFrameMs = nowMs + intervalMs;

    return true;
}
