#pragma once

#include <dlfcn.h>

namespace tavra::test
{
    /** Makes the window-manager atoms exist on the test display.

        JUCE looks "WM_PROTOCOLS" and its like up without creating them, and a bare Xvfb without a window
        manager has none: the first window would then die of a BadAtom error. One connection that created
        them stays open for the process's life, so the server keeps them.
    */
    inline void ensureWindowManagerAtoms()
    {
        static const bool done = []
        {
            auto* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

            if (x11 == nullptr)
                return false;

            using OpenDisplay = void* (*) (const char*);
            using InternAtom = unsigned long (*) (void*, const char*, int);
            using Flush = int (*) (void*);

            auto open = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
            auto intern = reinterpret_cast<InternAtom> (::dlsym (x11, "XInternAtom"));
            auto flush = reinterpret_cast<Flush> (::dlsym (x11, "XFlush"));
            void* display = open != nullptr ? open (nullptr) : nullptr;

            if (display == nullptr || intern == nullptr)
                return false;

            for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                      "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                      "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO" })
                intern (display, name, 0);

            if (flush != nullptr)
                flush (display);

            return true; // the connection stays open on purpose
        }();

        (void) done;
    }
}
