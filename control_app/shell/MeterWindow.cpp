/*
 * Hosts a meter bridge as the window's content and fits the minimum width to the number of meters.
 */
#include "control_app/shell/MeterWindow.h"

MeterWindow::MeterWindow (shared::MeterClient& client, juce::ValueTree stateNode, std::function<void()> onClose)
    : UI::TeskWindow ("METERING", wideWidth, minimumHeight, std::move (stateNode), std::move (onClose), nullptr)
{
    auto content = std::make_unique<MeterBridge> (client, true);
    // The plain pointer is taken before ownership moves to the window.
    bridge = content.get();
    setContentComponent (std::move (content), true);
}

MeterWindow::~MeterWindow() = default;

void MeterWindow::setMeters (juce::ValueTree meters)
{
    bridge->setMeters (meters);

    // Counted after the bridge has its new meters: 3 allow 300 px, 4 need 680.
    if (bridge->getNumMeters() <= metersOfANarrowWindow)
        setMinimumContent (narrowWidth, minimumHeight);
    else
        setMinimumContent (wideWidth, minimumHeight);
}

void MeterWindow::setMinimumContent (int width, int height)
{
    minimumContentSize = { width, height };
    setMinimumContentSize (width, height);
}
