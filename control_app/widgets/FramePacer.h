#pragma once

/** Paces an animation at its own frame rate from the display's refreshes, so that its frames ride on
    wake-ups the window takes anyway instead of a timer of their own.

        FramePacer pacer (25);
        attachment = juce::VBlankAttachment (&component, [this]
        {
            if (pacer.isFrameDue (juce::Time::getMillisecondCounterHiRes()))
                nextFrame();
        });

    At any refresh rate from the frame rate up, frames come at the frame rate on average; after a stall
    (a hidden window, a busy message thread) the animation goes on from then, with no burst of the frames
    it missed.
*/
class FramePacer
{
public:
    explicit FramePacer (int framesPerSecond);

    /** Call on every refresh: true when a frame is due now. The first call after a reset is a frame. */
    bool isFrameDue (double nowMs) noexcept;

    /** The next call is a frame. */
    void reset() noexcept          { nextFrameMs = -1.0; }

private:
    const double intervalMs;
    double nextFrameMs = -1.0;
};
