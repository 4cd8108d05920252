#include "platform/QueuedWindowEvents.h"
#include "tests/support/MessageLoop.h"

// Before Xlib's macros (None, Bool...), which clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    struct KeyCounter : juce::Component
    {
        bool keyPressed (const juce::KeyPress&) override   { ++presses; return true; }
        int presses = 0;
    };

    /** A key press for the window put into the program's event queue the way a round trip of another
        call puts one there: sent, then read by XSync while nothing handles it.
    */
    void queueKeyPress (juce::Component& window)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto* x = juce::X11Symbols::getInstance();
        const auto handle = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();

        XEvent event {};
        event.xkey.type = 2;   // KeyPress, a name JUCE undefines
        event.xkey.display = display;
        event.xkey.window = handle;
        event.xkey.root = x->xRootWindow (display, x->xDefaultScreen (display));
        event.xkey.keycode = x->xKeysymToKeycode (display, XK_a);
        event.xkey.same_screen = True;

        x->xSendEvent (display, handle, False, KeyPressMask, &event);
        x->xSync (display, False);
    }
}

TEST (QueuedWindowEvents, HandsOverAnEventAnotherCallLeftInTheQueue)
{
    KeyCounter window;
    window.setSize (200, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    tavra::test::pumpMessagesFor (300);

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x = juce::X11Symbols::getInstance();

    // In Xlib's queue, where the event loop does not look until the socket has new data.
    queueKeyPress (window);
    EXPECT_GT (x->xEventsQueued (display, QueuedAlready), 0);
    EXPECT_EQ (window.presses, 0);

    tavra::platform::QueuedWindowEvents::handleNow();
    EXPECT_EQ (window.presses, 1);
    EXPECT_EQ (x->xEventsQueued (display, QueuedAlready), 0);

    // With nothing queued it does nothing.
    tavra::platform::QueuedWindowEvents::handleNow();
    EXPECT_EQ (window.presses, 1);
}
