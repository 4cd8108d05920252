#pragma once

#include <vector>

namespace tavra::test
{
    /** An X11 system tray on the test display, as small as the protocol allows: it owns the screen's
        "_NET_SYSTEM_TRAY_S<n>" selection and embeds (reparents and maps) every window whose dock
        request it receives. It handles its events when asked (processEvents), on the calling thread.
    */
    class FakeX11Tray
    {
    public:
        FakeX11Tray();
        ~FakeX11Tray();

        /** Whether it owns the tray selection (false without a display, or when another tray owns it). */
        bool isRunning() const noexcept;

        /** Handles the dock requests that have arrived and returns the windows docked and not destroyed. */
        std::vector<unsigned long> processEvents();

        /** The XEmbed version and flags a docked window announces, or {} without its _XEMBED_INFO. */
        std::vector<long> getXEmbedInfo (unsigned long window) const;

        /** Sends a press of the mouse button on the docked window, as the X server would. */
        void click (unsigned long window, unsigned int button) const;

    private:
        struct Connection;
        Connection* connection = nullptr;
        std::vector<unsigned long> docked;
    };
}
