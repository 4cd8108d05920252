/*
 * Shows an icon in the X11 system tray and reports clicks on it. create() finds the tray, makes a
 * small window, asks the tray to dock it and hands window and display connection to an
 * X11TrayIconImpl. From then on one thread per icon waits on both the connection and a pipe, and
 * does the drawing. setIcon() and the destructor reach that thread through the pipe, while clicks
 * travel the other way, posted to JUCE's message thread where the callbacks run.
 */
#include "platform/X11TrayIcon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tavra::platform
{
    namespace
    {
        constexpr long systemTrayRequestDock = 0;
        constexpr long xembedVersion = 0, xembedMapped = 1;
        // Both the size the window is created with and the size drawn at until the first
        // ConfigureNotify brings the tray's own.
        constexpr int defaultSide = 22;

        // After construction the display connection belongs to the icon thread alone; other
        // threads may only change the icon under its lock, set the flags and write to the pipe.
        // The destructor touches the connection again once that thread has been joined.
        class X11TrayIconImpl final : public TrayIcon
        {
        public:
            X11TrayIconImpl (Display* d, Window w, const juce::Image& image, Callbacks c)
                : display (d), window (w), callbacks (std::move (c)), icon (image)
            {
                if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
                    wakePipe[0] = wakePipe[1] = -1;

                // Started in the body, when every member is already initialised, because run()
                // uses them at once.
                thread = std::thread ([this] { run(); });
            }

            // Runs on the message thread, like the posted clicks, so a click still queued finds
            // the flag cleared and leaves this object alone.
            ~X11TrayIconImpl() override
            {
                *alive = false;
                // Set before the wake, so that the thread sees it when poll returns; window,
                // connection and pipe are released only after the join, since run() uses them all.
                stopping = true;
                wake();
                thread.join();

                XDestroyWindow (display, window);
                XCloseDisplay (display);

                for (auto fd : wakePipe)
                    if (fd >= 0)
                        ::close (fd);
            }

            void setIcon (const juce::Image& image) override
            {
                {
                    const std::scoped_lock sl (iconLock);
                    // A copy with its own pixels, so the caller may go on painting into its image
                    // while the icon thread reads this one.
                    icon = image.createCopy();
                }

                wake();
            }

            // An X11 tray shows no tooltip of its own.
            void setToolTip (const juce::String&, const juce::String&) override {}

        private:
            void wake()
            {
                const char byte = 1;
                // The result can be ignored when the pipe is full: unread bytes in it already
                // guarantee a wake, and the non-blocking write does not hold up the caller.
                [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
            }

            void run()
            {
                ::prctl (PR_SET_NAME, X11TrayIcon::threadName);
                pollfd fds[2] { { ConnectionNumber (display), POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };

                while (! stopping)
                {
                    // Xlib may already have read events into its own queue, where poll cannot see
                    // them, so the queue is emptied before each wait.
                    while (XPending (display) > 0)
                    {
                        XEvent event;
                        XNextEvent (display, &event);
                        handle (event);
                    }

                    if (::poll (fds, 2, -1) < 0 && errno != EINTR)
                        return;

                    if ((fds[1].revents & POLLIN) != 0)
                    {
                        char bytes[64];

                        // Empties the pipe, so several setIcon() calls in a row can end in a
                        // single draw; being non-blocking, the last read fails instead of waiting.
                        while (::read (wakePipe[0], bytes, sizeof (bytes)) > 0) {}

                        if (! stopping)
                            draw();
                    }

                    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0)
                        return;   // the display has gone
                }
            }

            void handle (const XEvent& event)
            {
                switch (event.type)
                {
                    case Expose:
                        // The count is how many more Expose events follow in the series; only the
                        // last one draws, and it redraws the whole window.
                        if (event.xexpose.count == 0)
                            draw();
                        break;

                    case ConfigureNotify:
                        side = { event.xconfigure.width, event.xconfigure.height };
                        draw();
                        break;

                    case ButtonPress:
                        clicked (event.xbutton.button, { event.xbutton.x_root, event.xbutton.y_root });
                        break;

                    default:
                        break;
                }
            }

            void clicked (unsigned int button, juce::Point<int> position)
            {
                // The lambda holds its own reference to the flag, which therefore outlives the
                // icon and must be tested before any member is used.
                juce::MessageManager::callAsync ([this, flag = alive, button, position]
                {
                    if (! *flag)
                        return;

                    if ((button == Button1 || button == Button2) && callbacks.onActivate != nullptr)
                        callbacks.onActivate (position);
                    else if (button == Button3 && callbacks.onContextMenu != nullptr)
                        callbacks.onContextMenu (position);
                    else if ((button == Button4 || button == Button5) && callbacks.onScroll != nullptr)
                        callbacks.onScroll (button == Button4 ? 1 : -1, true);
                });
            }

            /** The icon's opaque pixels in its colour over the tray's own background. */
            void draw()
            {
                juce::Image image;
                {
                    const std::scoped_lock sl (iconLock);
                    // JUCE images share their pixels by reference, so the lock is held only
                    // briefly and not during the scaling.
                    image = icon;
                }

                // The window's background is ParentRelative, so clearing it brings back the tray's
                // background and removes the previous icon.
                XClearWindow (display, window);

                if (image.isValid() && side.x > 0 && side.y > 0)
                {
                    const auto scaled = image.rescaled (side.x, side.y, juce::Graphics::highResamplingQuality);
                    const juce::Image::BitmapData pixels (scaled, juce::Image::BitmapData::readOnly);
                    std::vector<XRectangle> opaque;
                    juce::Colour colour;

                    for (int y = 0; y < side.y; ++y)
                        for (int x = 0; x < side.x; ++x)
                            if (const auto c = pixels.getPixelColour (x, y); c.getAlpha() >= 128)
                            {
                                // One colour serves the whole icon: the last pixel found in row
                                // order with alpha of at least 128 decides it. Pixels below that
                                // are left out, so edges are hard and not blended.
                                colour = c;
                                opaque.push_back ({ (short) x, (short) y, 1, 1 });
                            }

                    if (! opaque.empty())
                    {
                        const auto gc = XCreateGC (display, window, 0, nullptr);
                        // Drops the alpha byte: 0xff204060 becomes 0x204060.
                        XSetForeground (display, gc, colour.getARGB() & 0xffffffu);
                        XFillRectangles (display, window, gc, opaque.data(), (int) opaque.size());
                        XFreeGC (display, gc);
                    }
                }

                XFlush (display);
            }

            Display* const display;
            const Window window;
            const Callbacks callbacks;
            std::mutex iconLock;
            juce::Image icon;   // guarded by iconLock
            juce::Point<int> side { defaultSide, defaultSide };   // the icon thread's
            int wakePipe[2] { -1, -1 };
            std::atomic<bool> stopping { false };
            std::shared_ptr<bool> alive = std::make_shared<bool> (true);   // message thread
            std::thread thread;
        };
    }

    std::unique_ptr<TrayIcon> X11TrayIcon::create (const TrayIcon::Description& description, const juce::Image& icon,
                                                   TrayIcon::Callbacks callbacks)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return nullptr;

        const auto screen = DefaultScreen (display);
        const auto selection = "_NET_SYSTEM_TRAY_S" + std::to_string (screen);
        // With True the atom is looked up but not created, so None means that no client has ever
        // named such a selection. Screen 0 gives _NET_SYSTEM_TRAY_S0, and its owner is the tray's
        // window.
        const auto selectionAtom = XInternAtom (display, selection.c_str(), True);
        const auto tray = selectionAtom != None ? XGetSelectionOwner (display, selectionAtom) : None;

        if (tray == None)
        {
            XCloseDisplay (display);
            return nullptr;
        }

        XSetWindowAttributes attributes {};
        attributes.background_pixmap = ParentRelative;
        // These masks bring the events that handle() deals with; an event added there may need its
        // mask here.
        attributes.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
        const auto window = XCreateWindow (display, RootWindow (display, screen), 0, 0, defaultSide, defaultSide, 0,
                                           CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);

        // What the tray reads before it embeds the window: mapped once embedded.
        const auto xembedInfo = XInternAtom (display, "_XEMBED_INFO", False);
        // Xlib takes format 32 property data as an array of long, even where long has 64 bits.
        const long info[] { xembedVersion, xembedMapped };
        XChangeProperty (display, window, xembedInfo, xembedInfo, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (info), 2);
        XStoreName (display, window, description.title.toRawUTF8());

        XEvent dock {};
        dock.xclient.type = ClientMessage;
        dock.xclient.window = tray;
        dock.xclient.message_type = XInternAtom (display, "_NET_SYSTEM_TRAY_OPCODE", False);
        dock.xclient.format = 32;
        dock.xclient.data.l[0] = CurrentTime;
        dock.xclient.data.l[1] = systemTrayRequestDock;
        dock.xclient.data.l[2] = (long) window;
        // With an empty event mask the message goes to the client that created the tray's window.
        XSendEvent (display, tray, False, NoEventMask, &dock);
        XFlush (display);

        return std::make_unique<X11TrayIconImpl> (display, window, icon, std::move (callbacks));
    }
}
