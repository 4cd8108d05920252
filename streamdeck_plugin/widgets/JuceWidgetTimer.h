#pragma once

#include "streamdeck_plugin/widgets/WidgetTimer.h"

#include <juce_events/juce_events.h>

/** A WidgetTimer on JUCE's timer thread, ticking on the message thread. */
class JuceWidgetTimer : public WidgetTimer, private juce::Timer
{
public:
    ~JuceWidgetTimer() override;

    void start (int periodMs) override;
    void stop() override;
    bool isRunning() const override;
    double now() const override;

    static WidgetTimerFactory factory();

private:
    void timerCallback() override;
};
