// Xlib's declarations and JUCE's own X11 layer, which owns the display connection (before any other
// inclusion of JUCE's module).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/WindowBlit.h"

#include <cmath>
#include <map>

namespace tavra::platform
{
    namespace
    {
        /** Whether everything of the component reaches its window as it paints it: shown, opaque, and
            neither covered by a later sibling nor cut by a parent, at any level up to the window.
        */
        bool reachesWindowWhole (const juce::Component& component)
        {
            // Visibility is followed up the tree here: isShowing() asks the display whether the window
            // is minimised, a round trip on every frame (and drawing on a minimised window is lost anyway).
            if (! component.isOpaque() || ! component.isVisible())
                return false;

            for (auto* c = &component; c->getParentComponent() != nullptr; c = c->getParentComponent())
            {
                auto* parent = c->getParentComponent();

                if (c->isTransformed() || c->getAlpha() < 1.0f || ! parent->isVisible())
                    return false;

                const auto area = parent->getLocalArea (&component, component.getLocalBounds());

                if (! parent->getLocalBounds().contains (area))
                    return false;

                for (int i = parent->getIndexOfChildComponent (c) + 1; i < parent->getNumChildComponents(); ++i)
                {
                    const auto* above = parent->getChildComponent (i);

                    if (above->isVisible() && above->getBoundsInParent().intersects (area))
                        return false;
                }
            }

            return true;
        }

        /** A window's visual, when its pixels are 32-bit words of 8-bit red, green and blue as JUCE's
            images hold them; asked once per window.
        */
        Visual* visualWithImagePixels (::Display* display, ::Window window, int& depth)
        {
            struct Known { Visual* visual = nullptr; int depth = 0; };
            static std::map<::Window, Known> known;

            auto found = known.find (window);

            if (found == known.end())
            {
                XWindowAttributes attributes {};
                Known entry;

                // The screen's default drawing context serves windows of the screen's depth only.
                auto* x = juce::X11Symbols::getInstance();

                if (x->xGetWindowAttributes (display, window, &attributes) != 0
                     && attributes.visual != nullptr
                     && attributes.visual->red_mask == 0xff0000 && attributes.visual->green_mask == 0xff00
                     && attributes.visual->blue_mask == 0xff
                     && attributes.depth == DefaultDepth (display, x->xDefaultScreen (display)))
                {
                    entry = { attributes.visual, attributes.depth };
                }

                // Windows come and go: a stale entry costs only a failed check of the next one asked about.
                if (known.size() > 16)
                    known.clear();

                found = known.emplace (window, entry).first;
            }

            depth = found->second.depth;
            return found->second.visual;
        }
    }

    bool WindowBlit::put (juce::Component& component, const juce::Image& image)
    {
        auto* peer = component.getPeer();
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr || image.isNull()
             || image.getFormat() != juce::Image::ARGB || ! reachesWindowWhole (component))
            return false;

        // The component's bounds in the window's pixels, which the image must fill exactly.
        const auto scale = peer->getPlatformScaleFactor() * (double) juce::Desktop::getInstance().getGlobalScaleFactor();
        const auto area = peer->getComponent().getLocalArea (&component, component.getLocalBounds()).toDouble() * scale;
        const auto pixels = area.toNearestInt();

        if (pixels.getWidth() != image.getWidth() || pixels.getHeight() != image.getHeight()
             || std::abs (area.getX() - pixels.getX()) > 0.01 || std::abs (area.getY() - pixels.getY()) > 0.01)
            return false;

        auto* display = windowSystem->getDisplay();
        const auto window = (::Window) peer->getNativeHandle();
        auto* x = juce::X11Symbols::getInstance();

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        int depth = 0;
        auto* visual = visualWithImagePixels (display, window, depth);

        if (visual == nullptr)
            return false;

        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        auto* picture = x->xCreateImage (display, visual, (unsigned int) depth, ZPixmap, 0, reinterpret_cast<char*> (data.data),
                                         (unsigned int) image.getWidth(), (unsigned int) image.getHeight(), 32, data.lineStride);

        if (picture == nullptr)
            return false;

        const auto fits = picture->bits_per_pixel == 32 && picture->byte_order == LSBFirst;

        if (fits)
            x->xPutImage (display, window, DefaultGC (display, x->xDefaultScreen (display)), picture, 0, 0,
                          pixels.getX(), pixels.getY(), (unsigned int) image.getWidth(), (unsigned int) image.getHeight());

        picture->data = nullptr; // JUCE's image keeps its pixels
        x->xDestroyImage (picture);
        return fits;
    }
}
