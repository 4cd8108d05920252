#pragma once

#include "streamdeck_plugin/widgets/WidgetTimer.h"

#include "shared/network/dispatch/MessageThreadTimer.h"

/** A WidgetTimer ticking on the message thread. Its thread sleeps while no timer runs: JUCE 7's timer
    thread, once any juce::Timer has run, wakes ten times a second for good, and the plug-in runs all day.
*/
class SleepingWidgetTimer : public WidgetTimer, private maronel::network::MessageThreadTimer
{
public:
    ~SleepingWidgetTimer() override;

    void start (int periodMs) override;
    void stop() override;
    bool isRunning() const override;
    double now() const override;

    static WidgetTimerFactory factory();

private:
    void timerCallback() override;
};
