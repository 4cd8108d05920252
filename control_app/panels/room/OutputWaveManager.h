#pragma once

#include "control_app/widgets/FramePacer.h"
#include "control_app/widgets/ScalingWatcher.h"
#include "shared/model/devices/MeterClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

class OutputWaveIndicator;

/** The animated waves over the room outputs: five bars rippling like a sine wave, shown while an output's
    meter has been above -66 dB within the last half second.

        manager = std::make_unique<OutputWaveManager> (meterCount, uid, key, { 18, 18 }, 25, 0.25f, scalingWatcher);
        meterClient.addListener (manager.get());
        auto indicator = manager->createIndicator();   // one per meter, in the order of the meters

    Every frame of every colour is rendered ahead, in device pixels, whenever the indicators' size or the
    display scale changes, so a frame only swaps images. Frames are paced from the window's own refreshes
    (a timer of their own would wake the program once more a frame); an indicator that is on no window
    does not move. The caller owns the indicators and removes the manager from the meter client before
    deleting it; the scaling watcher must outlive the manager. Message thread only.
*/
class OutputWaveManager : public shared::MeterClient::Listener,
                          public ScalingWatcher::Listener,
                          private juce::ComponentListener
{
public:
    static constexpr int numColours = 7;
    static constexpr int fadeMs = 220;
    static constexpr int checkIntervalMs = 500;

    /** Listens for the meter group of the device; only the indicator area's size is used. A null
        watcher means scale 1.
    */
    OutputWaveManager (int meterGroupIndex, juce::int64 nodeUid, juce::int32 deviceKey, juce::Rectangle<int> indicatorArea,
                       int framesPerSecond, float phaseFactor, ScalingWatcher* scalingWatcher);
    ~OutputWaveManager() override;

    /** A new indicator, hidden in the fade sense (alpha 0), which the caller owns. */
    std::unique_ptr<OutputWaveIndicator> createIndicator();

    /** Pairs the levels with the indicators in order; a level above -66 dB lights its indicator at the
        next check.
    */
    void meterValuesChanged (const juce::Array<juce::var>* levels) override;

    void scalingChanged (juce::Component& watched, const float& newScale) override;

    /** One frame: called as the window refreshes, and by tests. */
    void stepFrame();

    /** What lies beneath the indicators may have moved with them (their parents were laid out again):
        a still wave draws over it again until its next frame copies it anew.
    */
    void surroundingsChanged();

    /** Frames run while a wave is lit or fading, or a level waits for the next check. */
    bool isAnimating() const noexcept                        { return animating; }

    int getNumFrames() const noexcept                        { return numFrames; }
    int getFrameIndex() const noexcept                       { return frameIndex; }
    float getScale() const noexcept                          { return scale; }
    juce::Point<int> getFrameSize() const noexcept           { return frameSize; }
    const std::vector<juce::Image>& getFrames (int colourIndex) const;
    juce::ComponentAnimator& getAnimator() noexcept          { return animator; }

    /** The colour of an index: the speaker groups' for 0-4, the palette's white for the light index and
        its near-black for the dark one.
    */
    static juce::Colour getColour (int colourIndex);

    /** The light or the dark index, whichever colour stands out more on what the wave is drawn over. */
    static int colourIndexStandingOutOn (juce::Colour beneath);

    /** The level a meter value shows, in dB: max (-128, 20 log10 (v / 65535)). */
    static double toDecibels (int value);

private:
    friend class OutputWaveIndicator;

    void forgetIndicator (OutputWaveIndicator& indicator);
    void startFrames();
    void followRefreshesOfFirstIndicator();
    void renderFrames();
    void updateFrameSize();
    void showCurrentFrame();
    void pointAtCurrentFrame (OutputWaveIndicator& indicator);
    bool pointAt (OutputWaveIndicator& indicator);   // true where it now shows another frame
    void fadeTowards (OutputWaveIndicator& indicator, float target, int milliseconds);
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    const int framesPerSecond;
    const float phaseFactor;
    FramePacer pacer;
    juce::VBlankAttachment refreshes;
    bool animating = false;
    bool heardSinceCheck = false;   // whether levels came since the last check
    std::vector<OutputWaveIndicator*> indicators;
    std::map<int, std::vector<juce::Image>> frames;
    int numFrames = 0, frameIndex = 0, elapsedMs = 0;
    juce::Point<int> indicatorSize, frameSize;
    float scale = 1.0f;
    ScalingWatcher* watcher;
    juce::ComponentAnimator animator;
    bool rendering = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputWaveManager)
};
