#pragma once

namespace tavra::platform
{
    /** Window events the program has received but not yet handled.

        On X11, JUCE handles events when the display connection's socket becomes readable. Another call
        that waits for the X server's answer (the tooltip's pointer query, a focus check) also reads
        whatever events came before the answer into Xlib's queue; the socket is then empty and those
        events wait for the next unrelated traffic, which on an idle window may never come: a click or a
        wheel turn is then handled late or not at all. Calling handleNow() regularly on the message
        thread (each frame) hands such events over at once; it does nothing when none wait.
    */
    struct QueuedWindowEvents
    {
        /** Message thread only. Costs no system call when nothing is queued. */
        static void handleNow();
    };
}
