/*
 * Runs a minimal system tray on one X display connection. The constructor claims the tray
 * selection and announces it; after that nothing happens until processEvents() reads the waiting
 * events, docks windows and forgets destroyed ones. The list of docked windows changes only there.
 * getXEmbedInfo() and click() use the display without testing it, so call them only when
 * isRunning() is true.
 */
#include "tests/support/platform/FakeX11Tray.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <string>

namespace tavra::test
{
    // Keeps the Xlib types and macros out of the header, which names windows as unsigned long, the
    // type behind Window.
    struct FakeX11Tray::Connection
    {
        Display* display = nullptr;
        Window tray = None;
        Atom selection = None, opcode = None, xembedInfo = None;
        bool owner = false;
    };

    FakeX11Tray::FakeX11Tray() : connection (new Connection())
    {
        auto& c = *connection;
        c.display = XOpenDisplay (nullptr);

        if (c.display == nullptr)
            return;

        const auto screen = DefaultScreen (c.display);
        // The selection is one per screen: screen 0 gives "_NET_SYSTEM_TRAY_S0".
        c.selection = XInternAtom (c.display, ("_NET_SYSTEM_TRAY_S" + std::to_string (screen)).c_str(), False);
        c.opcode = XInternAtom (c.display, "_NET_SYSTEM_TRAY_OPCODE", False);
        c.xembedInfo = XInternAtom (c.display, "_XEMBED_INFO", False);

        // Checked before claiming, because XSetSelectionOwner would take the selection away from
        // the running tray.
        if (XGetSelectionOwner (c.display, c.selection) != None)
            return;   // another tray runs

        c.tray = XCreateSimpleWindow (c.display, RootWindow (c.display, screen), 0, 0, 200, 24, 0, 0, 0);
        XSelectInput (c.display, c.tray, SubstructureNotifyMask);   // docked windows that go
        XMapWindow (c.display, c.tray);
        XSetSelectionOwner (c.display, c.selection, c.tray, CurrentTime);
        // Setting the owner reports no result, so ownership is read back from the server.
        c.owner = XGetSelectionOwner (c.display, c.selection) == c.tray;

        // Clients that started before the tray wait for this announcement.
        XEvent manager {};
        manager.xclient.type = ClientMessage;
        manager.xclient.window = RootWindow (c.display, screen);
        manager.xclient.message_type = XInternAtom (c.display, "MANAGER", False);
        manager.xclient.format = 32;
        // The data follows the MANAGER convention: a time, the selection's atom and the window
        // that owns it.
        manager.xclient.data.l[0] = CurrentTime;
        manager.xclient.data.l[1] = (long) c.selection;
        manager.xclient.data.l[2] = (long) c.tray;
        XSendEvent (c.display, RootWindow (c.display, screen), False, StructureNotifyMask, &manager);
        XSync (c.display, False);
    }

    FakeX11Tray::~FakeX11Tray()
    {
        if (connection->display != nullptr)
        {
            // Destroying the tray window also destroys the windows still embedded in it.
            if (connection->tray != None)
                XDestroyWindow (connection->display, connection->tray);

            XCloseDisplay (connection->display);
        }

        delete connection;
    }

    bool FakeX11Tray::isRunning() const noexcept
    {
        return connection->owner;
    }

    std::vector<unsigned long> FakeX11Tray::processEvents()
    {
        auto& c = *connection;

        if (! c.owner)
            return docked;

        // XNextEvent blocks on an empty queue, so it is called only while events are pending.
        while (XPending (c.display) > 0)
        {
            XEvent event;
            XNextEvent (c.display, &event);

            if (event.type == DestroyNotify)
                docked.erase (std::remove (docked.begin(), docked.end(), event.xdestroywindow.window), docked.end());

            // In the tray protocol data.l[1] is the opcode, where 0 asks to dock, and data.l[2] is
            // the window to embed. Other opcodes are ignored.
            if (event.type == ClientMessage && event.xclient.message_type == c.opcode && event.xclient.data.l[1] == 0)
            {
                const auto window = (Window) event.xclient.data.l[2];

                // A repeated request must not list or place the window twice.
                if (std::find (docked.begin(), docked.end(), window) != docked.end())
                    continue;

                // Slots are 24 pixels wide: the first window lands at x = 0, and with two docked
                // the next one lands at 48.
                XReparentWindow (c.display, window, c.tray, 24 * (int) docked.size(), 0);
                XMapWindow (c.display, window);
                XSync (c.display, False);
                docked.push_back (window);
            }
        }

        return docked;
    }

    std::vector<long> FakeX11Tray::getXEmbedInfo (unsigned long window) const
    {
        auto& c = *connection;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> info;

        // Asks for at most two items, version and flags. Xlib hands over format 32 data as an
        // array of C long even where long has 64 bits, hence the cast. Without the property the
        // format is 0 and the result stays empty.
        if (XGetWindowProperty (c.display, window, c.xembedInfo, 0, 2, False, c.xembedInfo, &type, &format, &count, &after, &data) == Success
             && data != nullptr && format == 32)
            info.assign (reinterpret_cast<long*> (data), reinterpret_cast<long*> (data) + count);

        // Xlib allocated the data, so it is freed even when the format did not fit.
        if (data != nullptr)
            XFree (data);

        return info;
    }

    void FakeX11Tray::click (unsigned long window, unsigned int button) const
    {
        auto& c = *connection;
        XEvent press {};
        press.xbutton.type = ButtonPress;
        press.xbutton.display = c.display;
        press.xbutton.window = window;
        press.xbutton.root = DefaultRootWindow (c.display);
        press.xbutton.button = button;
        press.xbutton.x = press.xbutton.y = 11;
        press.xbutton.x_root = 111;
        press.xbutton.y_root = 11;
        press.xbutton.same_screen = True;
        // Reaches clients that selected button presses on this window, without passing on to its
        // parents. No release follows, and the coordinates are fixed rather than taken from the
        // window's place.
        XSendEvent (c.display, window, False, ButtonPressMask, &press);
        // Sends the buffered request but does not wait for the server or the client to handle it.
        XFlush (c.display);
    }
}
