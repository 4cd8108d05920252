#pragma once

#include <functional>
#include <memory>

/** The periodic timer a key or dial widget runs (key repeat, dial feedback), behind an interface so
    that the widgets' timing can be driven step by step in tests. Message thread only.
*/
class WidgetTimer
{
public:
    virtual ~WidgetTimer() = default;

    /** Starts (or restarts) calling onTick every periodMs milliseconds. */
    virtual void start (int periodMs) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    /** Milliseconds on the clock the timer runs by, from an arbitrary start. */
    virtual double now() const = 0;

    std::function<void()> onTick;
};

using WidgetTimerFactory = std::function<std::unique_ptr<WidgetTimer>()>;
