/*
 * Drives and reads an X display over one Xlib connection, opened in the constructor and closed in
 * the destructor. Windows are looked up by title and described by an Area in screen coordinates,
 * from which a caller works out where to click or what to capture. Input goes out as XTest events,
 * followed by XSync so that the X server has processed them before the call returns. The calls
 * that raise, send or capture use the connection unchecked, so isUsable() has to be true before
 * them.
 */
#include "tests/support/e2e/DisplayInput.h"

#include <chrono>
#include <sstream>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace tavra::test
{
    namespace
    {
        // The header holds the connection as void*, so that files including it do not take in
        // Xlib's macros; here it gets its type back.
        Display* xDisplay (void* d) { return static_cast<Display*> (d); }

        /** A text property of 8-bit characters, whichever encoding it names (JUCE sets WM_NAME as UTF-8). */
        std::string textProperty (Display* display, Window window, const char* name)
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            std::string text;

            // The length 1024 counts units of 32 bits, so at most 4096 bytes of a title are read.
            // The call also succeeds for a property the window does not have, hence the checks on
            // the data and the format.
            if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 1024, False, AnyPropertyType,
                                    &type, &format, &count, &after, &data) == Success
                && data != nullptr && format == 8)
                text.assign (reinterpret_cast<const char*> (data), count);

            // Xlib allocated the data, which has to be freed even when its format was not the
            // wanted one.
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
        // The null check comes first because the extension can only be asked for over an open
        // connection.
        hasXTest = display != nullptr && XTestQueryExtension (xDisplay (display), &event, &error, &major, &minor);
        // Clears what an earlier client may have left pressed, before this one sends its first
        // event.
        releaseEverything();
    }

    DisplayInput::~DisplayInput()
    {
        if (display != nullptr)
        {
            // Has to come before the display is closed, as the releases travel over the same
            // connection.
            releaseEverything();
            XCloseDisplay (xDisplay (display));
        }
    }

    void DisplayInput::releaseEverything() const
    {
        if (! isUsable())
            return;

        // The X server keeps what XTest pressed after its client went: a test that failed between a press
        // and its release would leave the next one dragging, or typing with a modifier held.
        auto* d = xDisplay (display);
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;

        // Button masks are consecutive bits, so button 3 is Button1Mask shifted by 2, which is
        // Button3Mask. The core protocol reports the state of five buttons, which sets the end of
        // the loop. Only pressed ones get a release event.
        if (XQueryPointer (d, DefaultRootWindow (d), &root, &child, &rootX, &rootY, &x, &y, &mask))
            for (unsigned int button = 1; button <= 5; ++button)
                if ((mask & (Button1Mask << (button - 1))) != 0)
                    XTestFakeButtonEvent (d, button, False, CurrentTime);

        // One bit for each of the 256 keycodes: keycode 38 is bit 6 of byte 4.
        char keys[32] {};
        XQueryKeymap (d, keys);

        // X keycodes start at 8, so the first byte of the map holds none.
        for (unsigned int code = 8; code < 256; ++code)
            if ((keys[code / 8] & (1 << (code % 8))) != 0)
                XTestFakeKeyEvent (d, code, False, CurrentTime);

        XSync (d, False);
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
            // The outer window is tried before its children, so a program's window directly under
            // the root is found without a frame around it.
            std::vector<Window> candidates { children[i] };
            Window* inner = nullptr;
            unsigned int innerCount = 0;

            // The child list belongs to the caller and is copied into the candidates, so it can be
            // freed at once.
            if (XQueryTree (d, children[i], &rootReturn, &parent, &inner, &innerCount) != 0 && inner != nullptr)
            {
                candidates.insert (candidates.end(), inner, inner + innerCount);
                XFree (inner);
            }

            for (auto window : candidates)
            {
                // The assignment inside the condition is meant: a window with the right title that
                // is not viewable leaves found empty, and the search goes on to the next one.
                if (titleOf (d, window) == title && (found = areaOf (window)))
                    break;
            }
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    std::optional<DisplayInput::Area> DisplayInput::areaOf (unsigned long window) const
    {
        if (display == nullptr)
            return std::nullopt;

        auto* d = xDisplay (display);
        XWindowAttributes attributes {};

        // IsViewable means that the window and all its ancestors are mapped; a mapped window
        // inside an unmapped frame does not count.
        if (XGetWindowAttributes (d, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return std::nullopt;

        Window child = 0;
        Area area { window, 0, 0, attributes.width, attributes.height };

        // The attributes give a position relative to the parent, which may be a window manager's
        // frame. Translating the window's own corner (0, 0) to the root gives its place on the
        // screen instead.
        if (! XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &area.x, &area.y, &child))
            return std::nullopt;

        return area;
    }

    void DisplayInput::raise (const Area& window) const
    {
        // Xlib only queues the request; the XSync after it makes sure the server has restacked the
        // windows before a click follows.
        XRaiseWindow (xDisplay (display), window.window);
        XSync (xDisplay (display), False);
    }

    void DisplayInput::click (int screenX, int screenY) const
    {
        // Button events carry no position and act where the pointer is, so the move has to come
        // first.
        moveTo (screenX, screenY);
        pressButton (1);
        releaseButton (1);
    }

    void DisplayInput::moveTo (int screenX, int screenY) const
    {
        auto* d = xDisplay (display);
        XTestFakeMotionEvent (d, DefaultScreen (d), screenX, screenY, CurrentTime);
        XSync (d, False);
    }

    void DisplayInput::pressButton (int button) const
    {
        XTestFakeButtonEvent (xDisplay (display), (unsigned) button, True, CurrentTime);
        XSync (xDisplay (display), False);
    }

    void DisplayInput::releaseButton (int button) const
    {
        XTestFakeButtonEvent (xDisplay (display), (unsigned) button, False, CurrentTime);
        XSync (xDisplay (display), False);
    }

    void DisplayInput::drag (int fromX, int fromY, int toX, int toY, int steps, int pauseMs) const
    {
        const auto pause = [pauseMs] { std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs)); };
        // At least one step, or the division below would be by zero; a drag then jumps straight to
        // its end point.
        steps = steps < 1 ? 1 : steps;

        moveTo (fromX, fromY);
        pressButton (1);
        // Gives the program time to handle the press before the first movement arrives.
        pause();

        for (int i = 1; i <= steps; ++i)
        {
            // Multiplying before dividing spreads the rounding and lands exactly on the target:
            // from 0 to 25 in 10 steps gives 2, 5, 7 and so on up to 25.
            moveTo (fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
            pause();
        }

        releaseButton (1);
    }

    void DisplayInput::scroll (int notches) const
    {
        // X reports the wheel as buttons 4 (up) and 5 (down).
        for (int i = 0; i < (notches < 0 ? -notches : notches); ++i)
        {
            // A notch is one press and release: 3 clicks button 4 three times, -2 clicks button 5
            // twice, and 0 sends nothing.
            pressButton (notches > 0 ? 4 : 5);
            releaseButton (notches > 0 ? 4 : 5);
        }
    }

    namespace
    {
        // Short names are looked up among the aliases first; any other word goes to Xlib as it
        // stands, where case matters. An unknown name gives NoSymbol, which sendChord() refuses.
        unsigned long keysymFor (const std::string& name)
        {
            static const std::pair<const char*, const char*> aliases[] = {
                { "ctrl", "Control_L" }, { "shift", "Shift_L" }, { "alt", "Alt_L" }, { "super", "Super_L" },
                { "space", "space" }, { "enter", "Return" }, { "escape", "Escape" }, { "tab", "Tab" }
            };

            for (auto [alias, keyName] : aliases)
                if (name == alias)
                    return XStringToKeysym (keyName);

            return XStringToKeysym (name.c_str());
        }

        // Translates every keysym before pressing the first key, so a name without a key fails the
        // whole chord and leaves nothing held down. A keycode stands for a key, not a character:
        // "A" presses the same key as "a", and shift has to be named in the chord.
        bool sendChord (Display* d, const std::vector<unsigned long>& keysyms)
        {
            std::vector<KeyCode> codes;

            for (auto keysym : keysyms)
            {
                const auto code = keysym == NoSymbol ? 0 : XKeysymToKeycode (d, keysym);

                if (code == 0)
                    return false;

                codes.push_back (code);
            }

            for (auto code : codes)
                XTestFakeKeyEvent (d, code, True, CurrentTime);

            // Releases in reverse order, so that in "ctrl+shift+x" the x goes up while both
            // modifiers are still held.
            for (auto code = codes.rbegin(); code != codes.rend(); ++code)
                XTestFakeKeyEvent (d, *code, False, CurrentTime);

            XSync (d, False);
            return true;
        }
    }

    bool DisplayInput::pressKeys (const std::string& chord) const
    {
        std::vector<unsigned long> keysyms;
        std::istringstream words (chord);

        // Splits at each plus sign, so "ctrl+shift+x" gives three words. The plus key itself has
        // to be written by its X name, "plus".
        for (std::string word; std::getline (words, word, '+');)
            keysyms.push_back (keysymFor (word));

        // An empty chord has no words and gives false without sending anything.
        return ! keysyms.empty() && sendChord (xDisplay (display), keysyms);
    }

    std::vector<std::uint32_t> DisplayInput::capture (const Area& window) const
    {
        return capture (window, 0, 0, window.width, window.height);
    }

    std::vector<std::uint32_t> DisplayInput::capture (const Area& window, int x, int y, int width, int height) const
    {
        auto* d = xDisplay (display);
        std::vector<std::uint32_t> pixels;

        // X does not allow an image without width or height, so such a request is answered here
        // with no pixels.
        if (width <= 0 || height <= 0)
            return pixels;

        // X requires the window to be viewable and the rectangle to lie on the screen for an image
        // to be read.
        if (auto* image = XGetImage (d, window.window, x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
        {
            pixels.reserve ((size_t) (width * height));

            // Only the low 24 bits are kept, so that a padding or alpha byte cannot make two equal
            // pictures differ.
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column)
                    pixels.push_back ((std::uint32_t) XGetPixel (image, column, row) & 0xffffffu);

            XDestroyImage (image);
        }

        return pixels;
    }

    std::size_t DisplayInput::countDifferences (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
    {
        // The sizes are pixel counts: captures of 100 and 80 pixels give 100, the larger of the
        // two.
        if (a.size() != b.size())
            return a.size() > b.size() ? a.size() : b.size();

        std::size_t count = 0;

        for (std::size_t i = 0; i < a.size(); ++i)
            count += a[i] != b[i] ? 1 : 0;

        return count;
    }
}
