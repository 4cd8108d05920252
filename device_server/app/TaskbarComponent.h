#pragma once

#include "device_server/app/TrayMenu.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

/** The device server's icon in the system tray: a click opens the tray menu; the icon follows the
    desktop's dark mode.

    The menu opens once the program is in the foreground (clicking the icon normally makes it so),
    checked every 50 ms; where that never happens (X11 without a window manager) it opens anyway
    after maximumForegroundChecks checks. Where no tray exists the icon is a small window of its own.

    Message thread only.
*/
class TaskbarComponent : public juce::SystemTrayIconComponent,
                         private juce::Timer,
                         private juce::DarkModeSettingListener
{
public:
    /** menu: not owned, outlives the icon. */
    TaskbarComponent (const TrayMenu& menu, std::function<void()> onOpen, std::function<void()> onQuit);
    ~TaskbarComponent() override;

    void mouseDown (const juce::MouseEvent&) override;

    static constexpr const char* tooltip = "Maronel TAVRA";
    static constexpr int menuDelayMs = 50;
    static constexpr int maximumForegroundChecks = 10;

    /** The 32 x 32 icon: white for dark mode, near black for light mode. */
    static juce::Image createIcon (bool darkMode);

private:
    void timerCallback() override;
    void darkModeSettingChanged() override;
    void updateIcon();

    const TrayMenu& menu;
    std::function<void()> onOpen, onQuit;
    int foregroundChecks = 0;
};
