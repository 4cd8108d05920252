// Xlib's declarations and JUCE's own X11 layer, which owns the display connection (before any other
// inclusion of JUCE's module).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/WindowBlit.h"

#include <cmath>
#include <map>
#include <optional>
#include <vector>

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

        /** Where a component's image goes on its window, and in which pixels. */
        struct Target
        {
            ::Display* display = nullptr;
            ::Window window = 0;
            Visual* visual = nullptr;
            int depth = 0;
            juce::Rectangle<int> pixels;
        };

        /** The target of a picture of that size, when it would show there as the component paints
            itself; call it under the display's lock.
        */
        std::optional<Target> targetOf (juce::Component& component, int width, int height)
        {
            auto* peer = component.getPeer();
            auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

            if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr || ! reachesWindowWhole (component))
                return std::nullopt;

            // The component's bounds in the window's pixels, which the image must fill exactly.
            const auto scale = peer->getPlatformScaleFactor() * (double) juce::Desktop::getInstance().getGlobalScaleFactor();
            const auto area = peer->getComponent().getLocalArea (&component, component.getLocalBounds()).toDouble() * scale;
            Target target;
            target.pixels = area.toNearestInt();

            if (target.pixels.getWidth() != width || target.pixels.getHeight() != height
                 || std::abs (area.getX() - target.pixels.getX()) > 0.01 || std::abs (area.getY() - target.pixels.getY()) > 0.01)
                return std::nullopt;

            target.display = windowSystem->getDisplay();
            target.window = (::Window) peer->getNativeHandle();
            target.visual = visualWithImagePixels (target.display, target.window, target.depth);

            if (target.visual == nullptr)
                return std::nullopt;

            return target;
        }

        std::optional<Target> targetOf (juce::Component& component, const juce::Image& image)
        {
            if (image.isNull() || image.getFormat() != juce::Image::ARGB)
                return std::nullopt;

            return targetOf (component, image.getWidth(), image.getHeight());
        }

        /** Puts the image's pixels onto a drawable of the target's depth, at (x, y). */
        bool putPixels (const Target& target, ::Drawable drawable, GC gc, const juce::Image& image, int x, int y)
        {
            auto* xlib = juce::X11Symbols::getInstance();
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
            auto* picture = xlib->xCreateImage (target.display, target.visual, (unsigned int) target.depth, ZPixmap, 0,
                                                reinterpret_cast<char*> (data.data), (unsigned int) image.getWidth(),
                                                (unsigned int) image.getHeight(), 32, data.lineStride);

            if (picture == nullptr)
                return false;

            const auto fits = picture->bits_per_pixel == 32 && picture->byte_order == LSBFirst;

            if (fits)
                xlib->xPutImage (target.display, drawable, gc, picture, 0, 0, x, y, (unsigned int) image.getWidth(), (unsigned int) image.getHeight());

            picture->data = nullptr; // JUCE's image keeps its pixels
            xlib->xDestroyImage (picture);
            return fits;
        }

        /** A drawing context of the screen's depth that asks for no exposure event: a copy between
            drawables would otherwise have the display send one back for each, waking the program.
        */
        GC copyingContext (::Display* display)
        {
            static ::Display* madeFor = nullptr;
            static GC context = nullptr;

            if (madeFor != display)
            {
                XGCValues values {};
                values.graphics_exposures = False;
                auto* xlib = juce::X11Symbols::getInstance();
                context = xlib->xCreateGC (display, xlib->xRootWindow (display, xlib->xDefaultScreen (display)), GCGraphicsExposures, &values);
                madeFor = display;
            }

            return context;
        }
    }

    struct WindowBlit::Kept
    {
        struct Picture
        {
            ::Pixmap pixmap = 0;
            int width = 0, height = 0;
        };

        ~Kept()     { forget(); }

        void forget()
        {
            auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

            if (windowSystem != nullptr && windowSystem->getDisplay() == display && display != nullptr)
            {
                const juce::XWindowSystemUtilities::ScopedXLock lock;

                for (const auto& picture : pictures)
                    if (picture.pixmap != 0)
                        juce::X11Symbols::getInstance()->xFreePixmap (display, picture.pixmap);
            }

            pictures.clear();
        }

        const Picture* find (int number) const
        {
            return juce::isPositiveAndBelow (number, (int) pictures.size()) && pictures[(size_t) number].pixmap != 0 ? &pictures[(size_t) number] : nullptr;
        }

        ::Display* display = nullptr;
        std::vector<Picture> pictures;   // by number: looked up on every frame, so no search
    };

    namespace
    {
        void copyOnto (const Target& target, ::Pixmap pixmap)
        {
            // JUCE's table of Xlib's calls has no XCopyArea: this library links Xlib itself.
            XCopyArea (target.display, pixmap, target.window, copyingContext (target.display), 0, 0, (unsigned int) target.pixels.getWidth(),
                       (unsigned int) target.pixels.getHeight(), target.pixels.getX(), target.pixels.getY());
        }
    }

    WindowBlit::WindowBlit() : kept (std::make_unique<Kept>()) {}
    WindowBlit::~WindowBlit() = default;

    void WindowBlit::forgetKept()
    {
        kept->forget();
    }

    bool WindowBlit::putKept (juce::Component& component, int number)
    {
        const auto* picture = kept->find (number);

        if (picture == nullptr)
            return false;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto target = targetOf (component, picture->width, picture->height);

        if (! target || target->display != kept->display)
            return false;

        copyOnto (*target, picture->pixmap);
        return true;
    }

    bool WindowBlit::putAndKeep (juce::Component& component, int number, const juce::Image& image)
    {
        if (number < 0)
            return false;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto target = targetOf (component, image);

        if (! target)
            return false;

        if (kept->display != target->display)
        {
            kept->forget();
            kept->display = target->display;
        }

        auto* xlib = juce::X11Symbols::getInstance();

        if ((size_t) number >= kept->pictures.size())
            kept->pictures.resize ((size_t) number + 1);

        auto& picture = kept->pictures[(size_t) number];

        if (picture.pixmap != 0)
            xlib->xFreePixmap (target->display, picture.pixmap);

        picture = { xlib->xCreatePixmap (target->display, target->window, (unsigned int) image.getWidth(), (unsigned int) image.getHeight(),
                                         (unsigned int) target->depth),
                    image.getWidth(), image.getHeight() };

        if (! putPixels (*target, picture.pixmap, copyingContext (target->display), image, 0, 0))
        {
            xlib->xFreePixmap (target->display, picture.pixmap);
            picture = {};
            return false;
        }

        copyOnto (*target, picture.pixmap);
        return true;
    }

    void WindowBlit::flush()
    {
        if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating(); windowSystem != nullptr && windowSystem->getDisplay() != nullptr)
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xFlush (windowSystem->getDisplay());
        }
    }

    bool WindowBlit::put (juce::Component& component, const juce::Image& image)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto target = targetOf (component, image);

        return target && putPixels (*target, target->window, DefaultGC (target->display, juce::X11Symbols::getInstance()->xDefaultScreen (target->display)),
                                    image, target->pixels.getX(), target->pixels.getY());
    }
}
