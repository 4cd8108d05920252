#pragma once

#include "platform/TrayIcon.h"

namespace tavra::platform
{
    /** The icon in an X11 tray (the system-tray protocol with XEmbed) where no status-notifier tray runs:
        a small window of its own on a display connection of its own, docked with the tray that owns
        the screen's "_NET_SYSTEM_TRAY_S<n>" selection. No JUCE window and no timer: a thread of its
        own blocks on the connection and wakes only for X events (a click, an exposure) and for a new
        icon. Clicks arrive on the message thread with their screen position: button 1 and 2 as
        onActivate, button 3 as onContextMenu, the wheel as onScroll.

        Create, change and destroy it on the message thread.
    */
    class X11TrayIcon
    {
    public:
        /** The icon docked in the screen's X11 tray, or null where there is no display or no tray. */
        static std::unique_ptr<TrayIcon> create (const TrayIcon::Description& description, const juce::Image& icon,
                                                 TrayIcon::Callbacks callbacks);

        /** The name of the icon's thread, for whoever measures its wake-ups. */
        static constexpr const char* threadName = "X11 tray icon";
    };
}
