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

        // Only what a round trip left behind in Xlib's queue counts. Its length is read as Xlib's own
        // QLength does, without taking the display's lock: this runs on every frame, and a length read
        // just as another thread changes it is caught on the next frame.
        const auto queued = __atomic_load_n (&reinterpret_cast<_XPrivDisplay> (display)->qlen, __ATOMIC_RELAXED);

        if (queued > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
    }
}
