#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

namespace tavra::platform
{
    /** An icon in the desktop's tray that needs no window of its own: the desktop draws it and reports
        clicks with their screen position (physical pixels). On Linux a status-notifier item on the
        session bus.

        Message thread only: create, change and destroy it there. The callbacks arrive there too, and
        never once the icon is gone. Changes never wait for the desktop.
    */
    class TrayIcon
    {
    public:
        struct Description
        {
            juce::String id, title;
            juce::String category = "ApplicationStatus";
        };

        struct Callbacks
        {
            /** A click (primary, middle) or a request for the icon's menu, at a screen position. */
            std::function<void (juce::Point<int>)> onActivate, onSecondaryActivate, onContextMenu;
            std::function<void (int delta, bool vertical)> onScroll;
        };

        virtual ~TrayIcon() = default;

        virtual void setIcon (const juce::Image& image) = 0;
        virtual void setToolTip (const juce::String& title, const juce::String& text) = 0;

        /** The icon in the session's tray, or null where nothing would show it (no session bus, no
            status-notifier watcher): the caller then falls back.
        */
        static std::unique_ptr<TrayIcon> create (const Description& description, const juce::Image& icon,
                                                 Callbacks callbacks);

        /** Whether a tray that embeds windows of their own (XEmbed) runs on the display's default screen. */
        static bool hasWindowTray();
    };
}
