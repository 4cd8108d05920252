/*
 * Maps a dial value to a step number, and that number to a rendered arc picture kept in a map.
 * rebuild replaces scale, interval, template and step count under one lock and renders the first
 * steps, so find renders just what the map lacks. indexOf and imageAt use the map and step count
 * without locking them, so the caller must already hold the lock.
 */
#include "streamdeck_plugin/widgets/DialImageCache.h"

namespace
{
    constexpr long long maxSteps = 1LL << 40;
    constexpr double stepTolerance = 0.01;
}

void DialImageCache::rebuild (const streamdeck::DialScale& newScale, double newInterval, std::unique_ptr<juce::XmlElement> newTemplate)
{
    const juce::ScopedLock sl (lock);
    images.clear();
    scale = newScale;
    interval = newInterval;
    dialTemplate = std::move (newTemplate);

    // The minimum counts as a step too: 0 to 10 by 0.5 gives floor (20.01) + 1 = 21 steps, while 0
    // to 1 by 0.3 gives 4 and ends at 0.9.
    const auto extent = scale.maximum - scale.minimum;
    const auto stepped = interval > 0.0 && std::isfinite (interval) && std::isfinite (extent) && extent > 0.0;
    // The tolerance of a lookup keeps the maximum when (max - min) / interval lands just below a whole
    // number (a float interval of 0.1 is a little above a tenth).
    steps = stepped ? std::min (maxSteps, (long long) std::floor (extent / interval + stepTolerance) + 1) : 1;

    for (long long i = 0; i < std::min (steps, maxPrepared); ++i)
        imageAt (i);
}

long long DialImageCache::getStepCount() const
{
    const juce::ScopedLock sl (lock);
    return steps;
}

double DialImageCache::getStepValue (long long index) const
{
    const juce::ScopedLock sl (lock);
    return scale.minimum + (double) index * (steps > 1 ? interval : 0.0);
}

std::optional<long long> DialImageCache::indexOf (double value) const
{
    if (steps == 0 || ! std::isfinite (value))
        return std::nullopt;

    if (steps == 1)
    {
        const auto tolerance = 1e-6 * std::max (1.0, std::abs (scale.minimum));
        return std::abs (value - scale.minimum) <= tolerance ? std::optional<long long> (0) : std::nullopt;
    }

    const auto position = (value - scale.minimum) / interval;

    // Checked before rounding, so a far-off value never reaches llround with a position no long
    // long can hold.
    if (position < -0.5 || position > (double) steps - 0.5)
        return std::nullopt;

    const auto index = (long long) std::llround (position);

    if (std::abs (position - (double) index) > stepTolerance)
        return std::nullopt;

    return index;
}

const juce::String& DialImageCache::imageAt (long long index)
{
    auto found = images.find (index);

    // getStepValue takes the lock again, which works because juce::CriticalSection may be
    // re-entered by the thread that holds it.
    if (found == images.end())
        found = images.emplace (index, streamdeck::renderDialArcSvg (getStepValue (index), scale, dialTemplate.get())).first;

    return found->second;
}

juce::String DialImageCache::find (double value)
{
    const juce::ScopedLock sl (lock);

    if (const auto index = indexOf (value))
        return imageAt (*index);

    return {};
}
