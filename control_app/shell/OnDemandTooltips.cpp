/*
 * Creates the tooltip window at the first pointer event from a watched window, and restarts one
 * timer at each further event, so the timer fires only after an unbroken rest.
 */
#include "control_app/shell/OnDemandTooltips.h"

OnDemandTooltips::~OnDemandTooltips()
{
    stopTimer();
}

void OnDemandTooltips::watch (juce::Component& window)
{
    window.addMouseListener (this, true);
}

void OnDemandTooltips::unwatch (juce::Component& window)
{
    window.removeMouseListener (this);
}

void OnDemandTooltips::pointerMoved()
{
    if (tooltips == nullptr)
        tooltips = std::make_unique<juce::TooltipWindow> (nullptr, delayMs);

    startTimer (restingMs);
}

void OnDemandTooltips::timerCallback()
{
    stopTimer();
    tooltips.reset();
}
