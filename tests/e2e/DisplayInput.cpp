/*
 * Finds a window on the X display by its title, clicks at screen positions and reads back a
 * window's pixels, all over one connection held for the object's lifetime. The constructor opens
 * that connection, and the search, the input and the capture all go through it. A search yields an
 * Area with the window's id and its place on the screen; raising and capturing use the id, while
 * clicking takes bare screen coordinates. Raising, clicking and capturing don't check the
 * connection, so isUsable() must have returned true first.
 */
#include "tests/e2e/DisplayInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace tavra::test
{
    namespace
    {
        Display* xDisplay (void* d) { return static_cast<Display*> (d); }

        /** A text property of 8-bit characters, whichever encoding it names (JUCE sets WM_NAME as UTF-8). */
        std::string textProperty (Display* display, Window window, const char* name)
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            std::string text;

            // The length counts 32-bit units, so at most 4096 bytes are read. A missing property
            // also returns Success, but with format 0, and leaves the text empty.
            if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 1024, False, AnyPropertyType,
                                    &type, &format, &count, &after, &data) == Success
                && data != nullptr && format == 8)
                text.assign (reinterpret_cast<const char*> (data), count);

            // Freed apart from the test above, since data of another format is allocated too.
            if (data != nullptr)
                XFree (data);

            return text;
        }

        std::string titleOf (Display* display, Window window)
        {
            const auto title = textProperty (display, window, "_NET_WM_NAME");
            return title.empty() ? textProperty (display, window, "WM_NAME") : title;
        }
    }

    DisplayInput::DisplayInput()
        : display (XOpenDisplay (nullptr))
    {
        int event = 0, error = 0, major = 0, minor = 0;
        // The null test comes first, so the extension is never queried without a connection.
        hasXTest = display != nullptr && XTestQueryExtension (xDisplay (display), &event, &error, &major, &minor);
    }

    DisplayInput::~DisplayInput()
    {
        if (display != nullptr)
            XCloseDisplay (xDisplay (display));
    }

    bool DisplayInput::isUsable() const noexcept
    {
        return display != nullptr && hasXTest;
    }

    std::optional<DisplayInput::Area> DisplayInput::findWindow (const std::string& title) const
    {
        if (display == nullptr)
            return std::nullopt;

        auto* d = xDisplay (display);
        const auto root = DefaultRootWindow (d);
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::optional<Area> found;

        if (XQueryTree (d, root, &rootReturn, &parent, &children, &count) == 0)
            return std::nullopt;

        // A window manager would put a frame between the root and the program's window: look one level down too.
        for (unsigned int i = 0; i < count && ! found; ++i)
        {
            // The child itself is tried before the windows inside it.
            std::vector<Window> candidates { children[i] };
            Window* inner = nullptr;
            unsigned int innerCount = 0;

            if (XQueryTree (d, children[i], &rootReturn, &parent, &inner, &innerCount) != 0 && inner != nullptr)
            {
                candidates.insert (candidates.end(), inner, inner + innerCount);
                XFree (inner);
            }

            for (auto window : candidates)
            {
                XWindowAttributes attributes {};

                // IsViewable requires every ancestor to be mapped too, so a mapped window inside
                // an unmapped frame is passed over.
                if (XGetWindowAttributes (d, window, &attributes) == 0 || attributes.map_state != IsViewable
                     || titleOf (d, window) != title)
                    continue;

                Window child = 0;
                Area area { window, 0, 0, attributes.width, attributes.height };

                // The attributes give a position relative to the parent, so the window's own
                // origin is translated to the root instead: at (4, 24) in a borderless frame at
                // (100, 50), it yields (104, 74).
                if (XTranslateCoordinates (d, window, root, 0, 0, &area.x, &area.y, &child))
                {
                    found = area;
                    // Leaves the inner loop only; the outer one stops on its test of found.
                    break;
                }
            }
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    void DisplayInput::raise (const Area& window) const
    {
        XRaiseWindow (xDisplay (display), window.window);
        // Waits until the server has processed the raise, so a click sent next meets the new
        // stacking order.
        XSync (xDisplay (display), False);
    }

    void DisplayInput::click (int screenX, int screenY) const
    {
        auto* d = xDisplay (display);
        // The last argument of these calls is a delay in milliseconds; CurrentTime is 0, so none
        // is added. The motion must come first, as the button events carry no position.
        XTestFakeMotionEvent (d, DefaultScreen (d), screenX, screenY, CurrentTime);
        XTestFakeButtonEvent (d, Button1, True, CurrentTime);
        XTestFakeButtonEvent (d, Button1, False, CurrentTime);
        XSync (d, False);
    }

    std::vector<std::uint32_t> DisplayInput::capture (const Area& window) const
    {
        auto* d = xDisplay (display);
        std::vector<std::uint32_t> pixels;

        if (auto* image = XGetImage (d, window.window, 0, 0, (unsigned) window.width, (unsigned) window.height, AllPlanes, ZPixmap))
        {
            // Pixel (x, y) ends up at index y * width + x.
            pixels.reserve ((size_t) (window.width * window.height));

            for (int y = 0; y < window.height; ++y)
                for (int x = 0; x < window.width; ++x)
                    pixels.push_back ((std::uint32_t) XGetPixel (image, x, y) & 0xffffffu);

            XDestroyImage (image);
        }

        return pixels;
    }
}
