#include "device_server/app/TaskbarComponent.h"

#include "platform/DarkModeSetting.h"
#include "platform/X11TrayIcon.h"

/** JUCE's tray icon: a window of its own that an X11 tray embeds. */
class TaskbarComponent::TrayWindow : public juce::SystemTrayIconComponent
{
public:
    explicit TrayWindow (std::function<void()> clicked) : onClick (std::move (clicked))
    {
        setSize (22, 22);
        setIconTooltip (tooltip);
    }

    void mouseDown (const juce::MouseEvent&) override    { onClick(); }

private:
    std::function<void()> onClick;
};

TaskbarComponent::TaskbarComponent (const TrayMenu& m, std::function<void()> open, std::function<void()> quit)
    : menu (m), onOpen (std::move (open)), onQuit (std::move (quit))
{
    tavra::platform::TrayIcon::Callbacks callbacks;
    callbacks.onActivate = callbacks.onContextMenu = [this] (juce::Point<int> position) { showMenu (position); };

    const tavra::platform::TrayIcon::Description description { itemId, tooltip, "Hardware" };
    const auto icon = createIcon (tavra::platform::DarkModeSetting::get().isDarkModeActive());
    statusNotifier = tavra::platform::TrayIcon::create (description, icon, callbacks);

    if (statusNotifier != nullptr)
        statusNotifier->setToolTip (tooltip, {});
    else if (tavra::platform::TrayIcon::hasWindowTray())
    {
        x11Tray = tavra::platform::X11TrayIcon::create (description, icon, std::move (callbacks));

        if (x11Tray == nullptr)
            trayWindow = std::make_unique<TrayWindow> ([this] { trayWindowClicked(); });
    }
    else
        juce::Logger::writeToLog (noTrayLogLine);

    juce::Desktop::getInstance().addDarkModeSettingListener (this);

    if (trayWindow != nullptr)
        updateIcon();
}

TaskbarComponent::~TaskbarComponent()
{
    *alive = false;
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
    stopTimer();
}

void TaskbarComponent::showProblem (const juce::String& problem)
{
    if (statusNotifier != nullptr)
        statusNotifier->setToolTip (tooltip, problem);
    else if (trayWindow != nullptr)
        trayWindow->setIconTooltip (juce::String (tooltip) + "\n" + problem);
}

TaskbarComponent::Kind TaskbarComponent::getKind() const noexcept
{
    if (statusNotifier != nullptr)
        return Kind::statusNotifier;

    if (x11Tray != nullptr)
        return Kind::x11Tray;

    return trayWindow != nullptr ? Kind::trayWindow : Kind::none;
}

juce::Image TaskbarComponent::createIcon (bool darkMode)
{
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (darkMode ? 0xffffffffu : 0xff0c0c0cu));

    juce::Path badge;
    badge.addRoundedRectangle (1.0f, 1.0f, 30.0f, 30.0f, 7.0f);
    badge.setUsingNonZeroWinding (false);
    badge.addEllipse (8.0f, 8.0f, 16.0f, 16.0f);
    badge.addEllipse (12.0f, 12.0f, 8.0f, 8.0f);
    g.fillPath (badge);
    return image;
}

void TaskbarComponent::updateIcon()
{
    const auto icon = createIcon (tavra::platform::DarkModeSetting::get().isDarkModeActive());

    if (statusNotifier != nullptr)
        statusNotifier->setIcon (icon);

    if (x11Tray != nullptr)
        x11Tray->setIcon (icon);

    if (trayWindow != nullptr)
        trayWindow->setIconImage (icon, icon);
}

void TaskbarComponent::darkModeSettingChanged()
{
    updateIcon();
}

void TaskbarComponent::trayWindowClicked()
{
    foregroundChecks = 0;
    startTimer (menuDelayMs);
}

void TaskbarComponent::timerCallback()
{
    stopTimer();

    if (! juce::Process::isForegroundProcess() && ++foregroundChecks < maximumForegroundChecks)
    {
        startTimer (menuDelayMs);
        return;
    }

    showMenu (std::nullopt);
}

void TaskbarComponent::showMenu (std::optional<juce::Point<int>> physicalPosition)
{
    // One menu at a time: a peer on the bus that sends clicks by the thousand must not open a menu
    // for each of them.
    if (menuOpen)
        return;

    auto options = juce::PopupMenu::Options();

    // Some trays report no position (0, 0): the menu then opens at the mouse, as from the tray window.
    if (physicalPosition.has_value() && ! physicalPosition->isOrigin())
    {
        const auto position = juce::Desktop::getInstance().getDisplays().physicalToLogical (*physicalPosition);
        options = options.withTargetScreenArea ({ position.x, position.y, 1, 1 });
    }

    menuOpen = true;
    menu.build (onOpen, onQuit).showMenuAsync (options, [this, flag = alive] (int)
    {
        if (*flag)
            menuOpen = false;
    });

    // A JUCE menu closes at once while none of the program's windows has the focus, and a click in a
    // status-notifier tray (or in an X11 tray, to a window of our own) gives the program none: the menu's
    // own window takes it.
    if (statusNotifier != nullptr || x11Tray != nullptr)
        if (auto* menuWindow = juce::Component::getCurrentlyModalComponent())
            if (auto* peer = menuWindow->getPeer())
                peer->grabFocus();
}
