#pragma once

#include <juce_events/juce_events.h>

#include <vector>

/** The frames every meter of the program steps on, 25 a second, from one timer: a timer for each meter
    would wake the program once per meter and frame. Runs while anything listens.

        juce::SharedResourcePointer<MeterFrameClock> clock;
        clock->addListener (this);   // meterFrame() from now on, on the message thread

    Message thread only.
*/
class MeterFrameClock : private juce::Timer
{
public:
    static constexpr int framesPerSecond = 25;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void meterFrame() = 0;
    };

    MeterFrameClock() = default;
    ~MeterFrameClock() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    bool isRunning() const noexcept    { return isTimerRunning(); }

private:
    void timerCallback() override;

    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (MeterFrameClock)
};
