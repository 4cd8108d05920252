/*
 * Runs widget timers on a millisecond count that moves only in advanceBy(). A timer made by
 * factory() enters itself in the clock's list and leaves it when destroyed. Each step of the clock
 * offers the new time to the listed timers, and one that is due calls its onTick.
 */
#include "tests/support/streamdeck/ManualWidgetTimers.h"

#include <algorithm>

namespace tavra::test
{
    class ManualWidgetTimers::Timer : public WidgetTimer
    {
    public:
        explicit Timer (ManualWidgetTimers& c) : clock (&c)  { clock->timers.push_back (this); }

        ~Timer() override
        {
            if (clock != nullptr)
                clock->timers.erase (std::remove (clock->timers.begin(), clock->timers.end(), this), clock->timers.end());
        }

        void start (int periodMs) override
        {
            period = std::max (1, periodMs);
            due = (clock != nullptr ? clock->nowMs : 0) + period;
            running = true;
        }

        void stop() override           { running = false; }
        bool isRunning() const override { return running; }
        double now() const override     { return clock != nullptr ? clock->nowMs : 0.0; }

        void tickIfDue (int now)
        {
            // With a period of 10 started at 0 and an earliness of 2, ticks come at 8, 18 and 28:
            // earliness does not add up.
            if (running && now >= due - (clock != nullptr ? clock->earlinessMs : 0))
            {
                // Moved on before the callback, so that a start() made inside onTick keeps the due
                // time it sets.
                due += period;

                if (onTick)
                    onTick();
            }
        }

        ManualWidgetTimers* clock;
        int period = 0;
        int due = 0;
        bool running = false;
    };

    ManualWidgetTimers::~ManualWidgetTimers()
    {
        // A timer may outlive the clock; without one its destructor leaves the list alone and
        // now() gives 0.
        for (auto* timer : timers)
            timer->clock = nullptr;
    }

    WidgetTimerFactory ManualWidgetTimers::factory()
    {
        return [this] { return std::make_unique<Timer> (*this); };
    }

    void ManualWidgetTimers::advanceBy (int milliseconds, const std::function<void()>& afterEachMillisecond)
    {
        for (int i = 0; i < milliseconds; ++i)
        {
            ++nowMs;

            for (auto* timer : std::vector<Timer*> (timers))
                timer->tickIfDue (nowMs);

            if (afterEachMillisecond)
                afterEachMillisecond();
        }
    }
}
