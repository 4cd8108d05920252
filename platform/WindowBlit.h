#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tavra::platform
{
    /** Puts an image straight onto the window that shows a component, over the component's bounds,
        without the window system's repaint of the component tree: for a component that shows frames
        made in advance, each of which should cost only its own pixels.

        An object of it keeps a component's pictures on the display: each goes there once, and every
        later put of it is a copy on the display's side, a request of a few bytes rather than the
        picture's pixels and a write to the display of its own.
    */
    class WindowBlit
    {
    public:
        /** Message thread. False, with nothing drawn, where it cannot: no window or a platform without
            it, the component hidden, covered by a component above it, cut by a parent, see-through or
            transformed on its way to the window, or an image that is not the component's size in the
            window's pixels. Whoever gets false repaints the component instead.
        */
        static bool put (juce::Component& component, const juce::Image& image);

        WindowBlit();
        ~WindowBlit();

        /** As put, with the picture kept on the display under `number` (the caller's, small: the same
            number stands for the same pixels until forgetKept), put there at once. What is put goes to
            the display at the next flush().
        */
        bool putAndKeep (juce::Component& component, int number, const juce::Image& image);

        /** Puts the picture kept under `number` again, a copy on the display's side: false where none
            is kept under it (nor one of the component's size) or it would not show, as put.
        */
        bool putKept (juce::Component& component, int number);

        /** The kept pictures go (what they were made of has changed). */
        void forgetKept();

        /** Sends the kept pictures put since the last flush to the display, in one write. */
        static void flush();

    private:
        struct Kept;
        std::unique_ptr<Kept> kept;

        JUCE_DECLARE_NON_COPYABLE (WindowBlit)
    };
}
