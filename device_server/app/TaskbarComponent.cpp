#include "device_server/app/TaskbarComponent.h"

#include "platform/DarkModeSetting.h"

TaskbarComponent::TaskbarComponent (const TrayMenu& m, std::function<void()> open, std::function<void()> quit)
    : menu (m), onOpen (std::move (open)), onQuit (std::move (quit))
{
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
    setSize (22, 22);
    updateIcon();
    setIconTooltip (tooltip);
}

TaskbarComponent::~TaskbarComponent()
{
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
    stopTimer();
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
    setIconImage (icon, icon);
}

void TaskbarComponent::darkModeSettingChanged()
{
    updateIcon();
}

void TaskbarComponent::mouseDown (const juce::MouseEvent&)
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

    menu.build (onOpen, onQuit).showMenuAsync (juce::PopupMenu::Options());
}
