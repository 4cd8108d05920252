// Xlib's declarations and JUCE's own X11 layer, which owns the display connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/WindowPixels.h"

namespace tavra::test
{
    juce::Image shownOnDisplay (juce::Component& window, juce::Rectangle<int> area)
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window.getWindowHandle() == nullptr || area.isEmpty())
            return {};

        auto* display = windowSystem->getDisplay();
        auto* x = juce::X11Symbols::getInstance();
        // Waits until the server has handled every request sent so far, so painting still queued
        // is in the picture. False keeps the events that arrive meanwhile in the queue for JUCE's
        // message loop.
        x->xSync (display, False);

        auto* shown = x->xGetImage (display, (::Window) (juce::pointer_sized_uint) window.getWindowHandle(),
                                    area.getX(), area.getY(), (unsigned int) area.getWidth(), (unsigned int) area.getHeight(),
                                    AllPlanes, ZPixmap);

        if (shown == nullptr)
            return {};

        juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

        // Takes each pixel value as 0xRRGGBB and sets the top byte, because JUCE reads that byte
        // as alpha: 0x00336699 becomes the opaque 0xff336699.
        for (int row = 0; row < area.getHeight(); ++row)
            for (int column = 0; column < area.getWidth(); ++column)
                picture.setPixelAt (column, row, juce::Colour ((juce::uint32) XGetPixel (shown, column, row) | 0xff000000u));

        // The pixels are copied by now, and the image Xlib allocated has to be freed by its
        // caller.
        x->xDestroyImage (shown);
        return picture;
    }
}
