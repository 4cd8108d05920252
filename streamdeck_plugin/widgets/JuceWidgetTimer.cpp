/*
 * Forwards the WidgetTimer interface to juce::Timer and reads the time from JUCE's high-resolution
 * millisecond counter.
 */
#include "streamdeck_plugin/widgets/JuceWidgetTimer.h"

JuceWidgetTimer::~JuceWidgetTimer()
{
    stopTimer();
}

void JuceWidgetTimer::start (int periodMs)
{
    startTimer (periodMs);
}

void JuceWidgetTimer::stop()
{
    stopTimer();
}

bool JuceWidgetTimer::isRunning() const
{
    return isTimerRunning();
}

double JuceWidgetTimer::now() const
{
    return juce::Time::getMillisecondCounterHiRes();
}

void JuceWidgetTimer::timerCallback()
{
    // Calling an empty std::function throws, so a timer started without onTick ticks silently.
    if (onTick)
        onTick();
}

WidgetTimerFactory JuceWidgetTimer::factory()
{
    return [] { return std::make_unique<JuceWidgetTimer>(); };
}
