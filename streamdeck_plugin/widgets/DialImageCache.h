#pragma once

#include "streamdeck_plugin/render/StreamDeckRendering.h"

#include <optional>
#include <unordered_map>

/** The dial's arc pictures, one per step of its range, made when the dial is bound so that turning
    only looks them up.

    Step i stands for min + i * interval (never a running sum, which drifts until lookups miss), for
    every such value up to the maximum; a lookup takes the nearest step and finds it when the value
    lies within a hundredth of a step of it. An interval that is not above 0, or a range without
    extent, gives the one picture of the minimum. Pictures beyond maxPrepared steps are made on first
    lookup. Thread-safe.
*/
class DialImageCache
{
public:
    static constexpr long long maxPrepared = 4096;

    /** Drops every picture and makes them for the scale with the package's dial template (none
        without one: every lookup then finds an empty text).
    */
    void rebuild (const streamdeck::DialScale& scale, double interval, std::unique_ptr<juce::XmlElement> dialTemplate);

    /** The picture of the step the value stands on; empty when it is off the steps or the range. */
    juce::String find (double value);

    /** Steps of the range (at least 1 once built, 0 before). */
    long long getStepCount() const;

    /** The value step i stands for. */
    double getStepValue (long long index) const;

private:
    std::optional<long long> indexOf (double value) const;
    const juce::String& imageAt (long long index);

    juce::CriticalSection lock;
    streamdeck::DialScale scale;
    double interval = 0.0;
    long long steps = 0;
    std::unique_ptr<juce::XmlElement> dialTemplate;
    std::unordered_map<long long, juce::String> images;
};
