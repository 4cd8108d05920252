#pragma once

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace tavra::test
{
    /** Makes the test display (Xvfb) behave as a desktop does for JUCE windows. It runs no window
        manager, so the atoms a window manager would create do not exist; JUCE looks them up without
        creating them and a top-level window then fails with an X error. Creating them first, on a
        connection kept open so the server does not reset, lets windows open. X errors are ignored as
        JUCE programs ignore them. Does nothing without a display.
    */
    inline void prepareTestDisplay()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr)
            return;

        // JUCE installs an X error handler that ignores errors only in a JUCEApplication; a test
        // program has none, and Xlib's default handler ends the process on the first error (such as a
        // query for a window that was just destroyed). Ignore them as the programs do, with one line.
        struct ErrorEvent { int type; void* display; unsigned long resourceId, serial; unsigned char errorCode, requestCode, minorCode; };
        using ErrorHandler = int (*) (void*, ErrorEvent*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

        if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            setErrorHandler ([] (void*, ErrorEvent* e)
            {
                std::fprintf (stderr, "X error %d of request %d ignored\n", (int) e->errorCode, (int) e->requestCode);
                return 0;
            });

        static void* display = openDisplay (nullptr);

        if (display == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                            "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
            internAtom (display, name, 0);
    }
}
