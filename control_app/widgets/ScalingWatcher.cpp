/*
 * Watches a component's moves and resizes, looks up the scale at its screen position and reports a
 * change first to the callback, then to the listeners.
 */
#include "control_app/widgets/ScalingWatcher.h"

ScalingWatcher::ScalingWatcher (juce::Component& component, std::function<void (float)> callback, ScaleLookup lookup)
    : watched (component), onScaleChanged (std::move (callback)), scaleAt (std::move (lookup))
{
    // Nothing is looked up yet: the first lookup comes with the next move or resize.
    watched.addComponentListener (this);
}

ScalingWatcher::~ScalingWatcher()
{
    watched.removeComponentListener (this);
}

void ScalingWatcher::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ScalingWatcher::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

float ScalingWatcher::getCurrentScale() const noexcept
{
    return currentScale;
}

void ScalingWatcher::componentMovedOrResized (juce::Component&, bool, bool)
{
    const auto scale = scaleAt (watched.getScreenPosition());

    // A position without a known scale keeps the last one.
    if (! scale.has_value() || *scale == currentScale)
        return;

    // Stored before anyone is told, so a callback that moves the component at the same scale
    // causes no second report.
    currentScale = *scale;

    if (onScaleChanged)
        onScaleChanged (currentScale);

    const auto newScale = currentScale;
    listeners.call ([&] (Listener& l) { l.scalingChanged (watched, newScale); });
}

std::optional<float> ScalingWatcher::getDesktopScaleAt (juce::Point<int> point)
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (point))
        return (float) display->scale;

    return std::nullopt;
}
