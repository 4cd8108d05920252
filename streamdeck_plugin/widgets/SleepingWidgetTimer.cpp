/*
 * Forwards the WidgetTimer interface to MessageThreadTimer, with JUCE's high-resolution
 * millisecond counter as its clock.
 */
#include "streamdeck_plugin/widgets/SleepingWidgetTimer.h"

SleepingWidgetTimer::~SleepingWidgetTimer()
{
    stopTimer();
}

void SleepingWidgetTimer::start (int periodMs)
{
    startTimer (periodMs);
}

void SleepingWidgetTimer::stop()
{
    stopTimer();
}

bool SleepingWidgetTimer::isRunning() const
{
    return isTimerRunning();
}

double SleepingWidgetTimer::now() const
{
    return juce::Time::getMillisecondCounterHiRes();
}

void SleepingWidgetTimer::timerCallback()
{
    if (onTick)
        onTick();
}

WidgetTimerFactory SleepingWidgetTimer::factory()
{
    // Each call makes a new timer, so a widget that calls the factory twice gets two independent
    // ones.
    return [] { return std::make_unique<SleepingWidgetTimer>(); };
}
