#include "platform/QueuedWindowEvents.h"

// Xlib's declarations and JUCE's own X11 layer, which owns the display connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace tavra::platform
{
    void QueuedWindowEvents::handleNow()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (windowSystem == nullptr)
            return;

        auto* display = windowSystem->getDisplay();

        if (display == nullptr)
            return;

        auto* x = juce::X11Symbols::getInstance();

        // QueuedAlready reads nothing from the socket: only what a round trip left behind counts.
        if (x->xEventsQueued (display, QueuedAlready) > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x->xConnectionNumber (display));
    }
}
