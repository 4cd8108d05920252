#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavra::platform
{
    /** Puts an image straight onto the window that shows a component, over the component's bounds,
        without the window system's repaint of the component tree: for a component that shows frames
        made in advance, each of which should cost only its own pixels.
    */
    struct WindowBlit
    {
        /** Message thread. False, with nothing drawn, where it cannot: no window or a platform without
            it, the component hidden, covered by a component above it, cut by a parent, see-through or
            transformed on its way to the window, or an image that is not the component's size in the
            window's pixels. Whoever gets false repaints the component instead.
        */
        static bool put (juce::Component& component, const juce::Image& image);
    };
}
