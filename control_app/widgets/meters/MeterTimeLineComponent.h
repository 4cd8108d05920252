#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>

/** A scrolling history of peak levels ("History Meter"): every 160 ms the highest level handed in since
    the last tick becomes a new 3 px bar at the right edge, and the older bars move 4 px to the left.
    Levels come only when they change: a tick without one shows the level handed in last. Once every bar
    shows that level the ticks stop, as they would draw the same picture, until a level or a wider
    history comes.

        history.addValue ((float) levels[0]);   // a meter word, not dB

    Message thread only.
*/
class MeterTimeLineComponent : public juce::Component,
                               private juce::Timer
{
public:
    MeterTimeLineComponent();
    ~MeterTimeLineComponent() override;

    static constexpr int tickMs = 160;

    /** Takes a meter word (0..65535). */
    void addValue (float meterValue);

    int getMaxEntries() const noexcept                  { return maxEntries; }
    float getPeakDb() const noexcept                    { return peakDb; }
    /** The level fractions shown, newest first. */
    const std::deque<float>& getEntries() const noexcept { return entries; }

    /** One tick. Public so that tests can step the history. */
    void timerCallback() override;

    bool isTicking() const noexcept                     { return isTimerRunning(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    int maxEntries = 30;
    float peakDb = -128.0f, lastDb = -128.0f;
    bool heardSinceTick = false;
    std::deque<float> entries;
    size_t sameAsNewest = 0;   // how many of the newest entries in a row equal the newest
    std::unique_ptr<juce::ColourGradient> fill;

    static float toEntry (float db);
    bool isStill() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterTimeLineComponent)
};
