#include "control_app/panels/room/OutputWaveManager.h"

#include "control_app/panels/room/OutputWaveIndicator.h"
#include "platform/WindowBlit.h"
#include "shared/gui/colours/TextContrast.h"
#include "control_app/widgets/dsp/SpeakerGroups.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double fullScale = 65535.0;
    constexpr double lowestDb = -128.0;
    constexpr double signalDb = -66.0;   // quieter than this shows no wave
}

OutputWaveManager::OutputWaveManager (int meterGroupIndex, juce::int64 uid, juce::int32 key, juce::Rectangle<int> indicatorArea,
                                      int fps, float phase, ScalingWatcher* scalingWatcher)
    : framesPerSecond (juce::jmax (1, fps)), phaseFactor (phase), pacer (framesPerSecond), watcher (scalingWatcher)
{
    nodeUid = uid;
    deviceKey = key;
    groupIndex = meterGroupIndex;
    indicatorSize = { indicatorArea.getWidth(), indicatorArea.getHeight() };

    if (watcher != nullptr)
    {
        watcher->addListener (this);
        scale = watcher->getCurrentScale();
    }

    updateFrameSize();
    renderFrames();
}

OutputWaveManager::~OutputWaveManager()
{
    refreshes = {};

    if (watcher != nullptr)
        watcher->removeListener (this);

    for (auto* indicator : indicators)
    {
        indicator->manager = nullptr;
        indicator->removeComponentListener (this);
    }
}

std::unique_ptr<OutputWaveIndicator> OutputWaveManager::createIndicator()
{
    auto indicator = std::make_unique<OutputWaveIndicator> (this);
    indicator->setAccessible (false);
    indicator->setInterceptsMouseClicks (false, false);

    // It draws only within its bounds: painting it needs no clip of its own, nor one that leaves out
    // the waves above it, which is work on every frame for every wave.
    indicator->setPaintingIsUnclipped (true);
    indicator->setAlpha (0.0f);
    indicator->scale = scale;
    indicator->inverseScale = 1.0f / scale;
    indicators.push_back (indicator.get());
    indicator->addComponentListener (this);

    if (indicators.size() == 1)
        followRefreshesOfFirstIndicator();

    startFrames();
    return indicator;
}

void OutputWaveManager::forgetIndicator (OutputWaveIndicator& indicator)
{
    animator.cancelAnimation (&indicator, false);
    indicator.removeComponentListener (this);
    const auto wasFirst = ! indicators.empty() && indicators.front() == &indicator;
    indicators.erase (std::remove (indicators.begin(), indicators.end(), &indicator), indicators.end());

    if (wasFirst)
        followRefreshesOfFirstIndicator();
}

void OutputWaveManager::followRefreshesOfFirstIndicator()
{
    // Attached for the manager's life: a refresh while nothing moves costs one test of a flag, and no
    // attachment is undone from inside its own callback.
    if (indicators.empty())
    {
        refreshes = {};
        return;
    }

    refreshes = juce::VBlankAttachment (indicators.front(), [this]
    {
        if (animating && pacer.isFrameDue (juce::Time::getMillisecondCounterHiRes()))
            stepFrame();
    });
}

void OutputWaveManager::startFrames()
{
    if (! animating)
        pacer.reset();

    animating = true;
}

double OutputWaveManager::toDecibels (int value)
{
    // A value from the network may be anything: nothing at or below zero reaches log10.
    if (value <= 0)
        return lowestDb;

    return juce::jmax (lowestDb, 20.0 * std::log10 ((double) value / fullScale));
}

void OutputWaveManager::meterValuesChanged (const juce::Array<juce::var>* levels)
{
    if (levels == nullptr)
        return;

    const auto count = juce::jmin ((int) indicators.size(), levels->size());
    heardSinceCheck = true;

    for (int i = 0; i < count; ++i)
    {
        const auto& level = levels->getReference (i);
        const auto value = level.isInt() || level.isInt64() || level.isDouble() || level.isBool() ? (int) level : 0;
        auto& indicator = *indicators[(size_t) i];
        indicator.lastValue = toDecibels (value) > signalDb ? value : 0;

        if (indicator.lastValue > indicator.highestValue)
        {
            indicator.highestValue = indicator.lastValue;
            startFrames();
        }
    }
}

juce::Colour OutputWaveManager::getColour (int colourIndex)
{
    if (juce::isPositiveAndBelow (colourIndex, (int) speakerGroups::noGroup))
        return speakerGroups::getColour (colourIndex);

    // Drawn over a lit dot of any group's colour (white stands out on each) or an unlit one.
    return juce::Colour (colourIndex == OutputWaveIndicator::darkColourIndex ? 0xff262626 : 0xffffffff);
}

int OutputWaveManager::colourIndexStandingOutOn (juce::Colour beneath)
{
    using shared::ui::contrastRatio;
    const auto light = contrastRatio (getColour (OutputWaveIndicator::lightColourIndex), beneath);
    const auto dark = contrastRatio (getColour (OutputWaveIndicator::darkColourIndex), beneath);
    return light >= dark ? OutputWaveIndicator::lightColourIndex : OutputWaveIndicator::darkColourIndex;
}

const std::vector<juce::Image>& OutputWaveManager::getFrames (int colourIndex) const
{
    static const std::vector<juce::Image> none;
    const auto found = frames.find (colourIndex);
    return found != frames.end() ? found->second : none;
}

void OutputWaveManager::updateFrameSize()
{
    frameSize = { (int) ((float) indicatorSize.x * scale), (int) ((float) indicatorSize.y * scale) };
}

void OutputWaveManager::renderFrames()
{
    // Frames of another size or scale stand on another copy of what lies beneath.
    for (auto* indicator : indicators)
        indicator->leaveBackground();

    if (frameSize.x <= 7 || frameSize.y <= 7)
    {
        // Too small to draw: nothing is shown rather than frames of another size.
        frames.clear();
        numFrames = 0;
        frameIndex = 0;
        showCurrentFrame();
        return;
    }

    rendering = true;
    frames.clear();

    const auto w = (float) frameSize.x, h = (float) frameSize.y;
    const auto amplitude = h * 0.3f * 0.5f;
    const auto offset = h * 0.7f * 0.5f;
    const auto spatialStep = juce::MathConstants<float>::twoPi / w;
    const auto phaseStep = 1.0f / ((float) framesPerSecond * phaseFactor);
    const auto halfStroke = scale * 1.5f * 0.5f;
    const auto usableWidth = w - 1.0f - 2.0f * halfStroke;
    const auto centre = h / 2.0f;

    for (int colourIndex = 0; colourIndex < numColours; ++colourIndex)
    {
        auto& list = frames[colourIndex];
        const auto colour = getColour (colourIndex);

        // A phase step that cannot advance would never end the loop.
        for (float phase = 0.0f; phase <= juce::MathConstants<float>::twoPi && phaseStep > 0.0f; phase += phaseStep)
        {
            juce::Image image (juce::Image::ARGB, frameSize.x, frameSize.y, true);
            {
                juce::Graphics g (image);
                g.setColour (colour);

                for (int bar = 0; bar < 5; ++bar)
                {
                    const auto x = halfStroke + (float) bar * usableWidth / 4.0f;
                    const auto length = amplitude * std::sin (x * spatialStep - phase) + offset;
                    g.drawLine (x, centre - length, x, centre + length, 1.5f * scale);
                }
            }

            list.push_back (image);
        }
    }

    numFrames = (int) frames[0].size();

    if (frameIndex >= numFrames)
        frameIndex = 0;

    showCurrentFrame();
    rendering = false;
}

bool OutputWaveManager::pointAt (OutputWaveIndicator& indicator)
{
    const auto found = frames.find (indicator.colourIndex);
    const auto colour = found != frames.end() ? indicator.colourIndex : (int) OutputWaveIndicator::lightColourIndex;
    const auto& list = found != frames.end() ? found->second : frames[colour];
    const auto* frame = juce::isPositiveAndBelow (frameIndex, (int) list.size()) ? &list[(size_t) frameIndex] : nullptr;

    if (frame == indicator.frame)
        return false;

    indicator.frame = frame;
    indicator.frameNumber = frame != nullptr ? colour * numFrames + frameIndex : -1;
    return true;
}

void OutputWaveManager::pointAtCurrentFrame (OutputWaveIndicator& indicator)
{
    if (! pointAt (indicator))
        return;

    if (indicator.showsFrame() && indicator.repaintFrame())
        tavra::platform::WindowBlit::flush();
}

void OutputWaveManager::showCurrentFrame()
{
    auto anyPut = false;

    for (auto* indicator : indicators)
    {
        pointAt (*indicator);
        indicator->scale = scale;
        indicator->inverseScale = 1.0f / scale;

        // A wave faded out shows nothing: repainting it would redraw all beneath and above it every frame.
        if (indicator->getAlpha() <= 0.0f && indicator->fadeTarget <= 0.0f)
            continue;

        // Fully shown and still: a frame costs only its own pixels.
        if (! rendering && indicator->fadeTarget >= 1.0f && indicator->getAlpha() >= 1.0f && ! animator.isAnimating (indicator))
            indicator->standOverBackground();

        anyPut = indicator->repaintFrame() || anyPut;
    }

    // The frames put onto the window go to the display together, in one write.
    if (anyPut)
        tavra::platform::WindowBlit::flush();
}

void OutputWaveManager::stepFrame()
{
    if (++frameIndex >= numFrames)
        frameIndex = 0;

    elapsedMs += (int) (1000.0f / (float) framesPerSecond);

    if (elapsedMs > checkIntervalMs)
    {
        for (auto* indicator : indicators)
        {
            // Levels come only when they change: without a new one the level heard last still holds.
            const auto level = heardSinceCheck ? indicator->highestValue : indicator->lastValue;
            const auto target = level > 0 ? 1.0f : 0.0f;
            indicator->highestValue = 0;

            if (target != indicator->fadeTarget)
            {
                indicator->leaveBackground();
                fadeTowards (*indicator, target, fadeMs);
                indicator->fadeTarget = target;
            }
        }

        elapsedMs = 0;
        heardSinceCheck = false;
    }

    if (! rendering)
        showCurrentFrame();

    // A quiet room needs no frames: the next level above the threshold starts them again.
    const auto isQuiet = [] (const OutputWaveIndicator* i) { return i->highestValue == 0 && i->lastValue == 0 && i->fadeTarget == 0.0f && i->getAlpha() == 0.0f; };

    if (std::all_of (indicators.begin(), indicators.end(), isQuiet))
    {
        animating = false;
        elapsedMs = 0;
    }
}

void OutputWaveManager::surroundingsChanged()
{
    for (auto* indicator : indicators)
        indicator->leaveBackground();
}

void OutputWaveManager::fadeTowards (OutputWaveIndicator& indicator, float target, int milliseconds)
{
    animator.animateComponent (&indicator, indicator.getBounds(), target, milliseconds, false, 0.0, 0.0);
}

void OutputWaveManager::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    auto* indicator = dynamic_cast<OutputWaveIndicator*> (&component);

    if (indicator == nullptr)
        return;

    // What lay beneath it lies elsewhere now.
    indicator->leaveBackground();

    // A running fade would put the indicator back where it was; it goes on from here for what is left of it.
    animator.cancelAnimation (indicator, false);
    const auto left = indicator->fadeTarget > 0.0f ? 1.0f - indicator->getAlpha() : indicator->getAlpha();
    const auto milliseconds = juce::roundToInt ((float) fadeMs * left);

    if (milliseconds > 0)
        fadeTowards (*indicator, indicator->fadeTarget, milliseconds);

    const juce::Point<int> newSize { indicator->getWidth(), indicator->getHeight() };

    if (wasResized && newSize != indicatorSize)
    {
        indicatorSize = newSize;
        updateFrameSize();
        renderFrames();
    }
}

void OutputWaveManager::scalingChanged (juce::Component&, const float& newScale)
{
    if (newScale == scale || newScale <= 0.0f)
        return;

    scale = newScale;
    updateFrameSize();
    renderFrames();
}
