#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace tavra::test
{
    /** A window on the test display that holds a component in an area of its own, so that the window,
        the area and the component can each be hidden, and the window minimised as a window manager
        minimises one.
    */
    class WindowOnTestDisplay : public juce::Component
    {
    public:
        explicit WindowOnTestDisplay (juce::Component& content)
        {
            setSize (juce::jmax (1, content.getRight()), juce::jmax (1, content.getBottom()));
            area.setBounds (getLocalBounds());
            area.addAndMakeVisible (content);
            addAndMakeVisible (area);
            addToDesktop (0);
            setVisible (true);
        }

        ~WindowOnTestDisplay() override   { area.removeAllChildren(); }

        /** Minimises or restores the window as a window manager would: it sets the window's WM_STATE and
            the window system reports the change. The test display runs no window manager, so the request
            JUCE sends one for a minimise is heard by nobody.
        */
        bool setMinimisedAsAWindowManagerWould (bool shouldBeMinimised)
        {
            constexpr long normalState = 1, iconicState = 3;
            auto* peer = getPeer();

            if (peer == nullptr || ! setWindowState ((unsigned long) peer->getNativeHandle(), shouldBeMinimised ? iconicState : normalState))
                return false;

            peer->handleMovedOrResized();
            return peer->isMinimised() == shouldBeMinimised;
        }

        juce::Component area;

    private:
        static bool setWindowState (unsigned long window, long state)
        {
            static void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

            if (x11 == nullptr)
                return false;

            using OpenDisplay = void* (*) (const char*);
            using InternAtom = unsigned long (*) (void*, const char*, int);
            using ChangeProperty = int (*) (void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int);
            using Sync = int (*) (void*, int);
            auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
            auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
            auto changeProperty = reinterpret_cast<ChangeProperty> (dlsym (x11, "XChangeProperty"));
            auto sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));

            if (openDisplay == nullptr || internAtom == nullptr || changeProperty == nullptr || sync == nullptr)
                return false;

            static void* display = openDisplay (nullptr);

            if (display == nullptr)
                return false;

            constexpr int propModeReplace = 0;
            const auto wmState = internAtom (display, "WM_STATE", 0);
            const long data[] { state, 0 };   // the state and no icon window
            changeProperty (display, window, wmState, wmState, 32, propModeReplace, reinterpret_cast<const unsigned char*> (data), 2);

            // Done before the program's own connection reads the property back.
            sync (display, 0);
            return true;
        }
    };
}
