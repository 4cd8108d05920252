#pragma once

#include "device_server/app/TrayMenu.h"
#include "shared/network/dispatch/MessageThreadTimer.h"
#include "platform/TrayIcon.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <optional>

/** The device server's icon in the system tray: a click opens the tray menu; the icon follows the
    desktop's dark mode.

    Where the desktop has a status-notifier tray the icon is an item there and needs no window: the
    menu opens at the position the tray gives, and its window exists only while it is open. Where only
    an X11 tray runs it is a small window of its own docked there (platform/X11TrayIcon.h), with no JUCE
    window and no timer; its clicks open the menu as the status-notifier tray's do. Should that window
    not be made, it is JUCE's tray window, whose click opens the menu once the program is in the
    foreground (clicking the icon normally makes it so), checked every 50 ms; where that never happens
    (X11 without a window manager) it opens anyway after maximumForegroundChecks checks. Where no tray
    runs there is no icon at all, rather than a window that costs time while idle.

    Message thread only.
*/
class TaskbarComponent : private maronel::network::MessageThreadTimer,
                         private juce::DarkModeSettingListener
{
public:
    enum class Kind
    {
        statusNotifier,     ///< an item in the desktop's status-notifier tray, no window
        x11Tray,            ///< a small window of its own docked in an X11 tray, no JUCE window
        trayWindow,         ///< JUCE's tray window, embedded in an X11 tray
        none                ///< no tray runs: no icon
    };

    /** menu: not owned, outlives the icon. */
    TaskbarComponent (const TrayMenu& menu, std::function<void()> onOpen, std::function<void()> onQuit);
    ~TaskbarComponent() override;

    Kind getKind() const noexcept;

    /** True while a click on the tray window waits for the program to come to the foreground. */
    bool isWaitingToOpenMenu() const    { return isTimerRunning(); }

    /** True while the tray menu is open: a click meanwhile opens no second one. */
    bool isMenuOpen() const noexcept    { return menuOpen; }

    static constexpr const char* tooltip = "Maronel TAVRA";
    static constexpr const char* itemId = "MaronelDeviceManager";
    static constexpr const char* noTrayLogLine = "No system tray on this desktop: the tray icon is not shown";
    static constexpr int menuDelayMs = 50;
    static constexpr int maximumForegroundChecks = 10;

    /** Says in the icon's tooltip what keeps the program from working as it should (a folder it cannot
        write to), once, where the tray shows tooltips.
    */
    void showProblem (const juce::String& problem);

    /** The 32 x 32 icon: white for dark mode, near black for light mode. */
    static juce::Image createIcon (bool darkMode);

private:
    class TrayWindow;

    void timerCallback() override;
    void darkModeSettingChanged() override;
    void updateIcon();
    void trayWindowClicked();
    void showMenu (std::optional<juce::Point<int>> physicalPosition);

    const TrayMenu& menu;
    std::function<void()> onOpen, onQuit;
    std::unique_ptr<tavra::platform::TrayIcon> statusNotifier, x11Tray;
    std::unique_ptr<TrayWindow> trayWindow;
    int foregroundChecks = 0;
    bool menuOpen = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
