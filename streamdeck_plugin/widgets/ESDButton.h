#pragma once

#include "streamdeck_plugin/widgets/SleepingWidgetTimer.h"
#include "streamdeck_plugin/widgets/VTWidget.h"

/** A key (or the key-like use of an action): acts on press only, toggles, or acts on press and
    release (momentary); a repeating key writes again while held: at 800 ms, then every 200 ms, and
    every 100 ms from 2000 ms on. Shows its value as the key's state.
*/
class ESDButton : public VTWidget
{
public:
    enum Mode { pressOnly = 0, toggle = 1, momentary = 2 };

    explicit ESDButton (ESDAction& owner, const WidgetTimerFactory& timers = SleepingWidgetTimer::factory());
    ~ESDButton() override;

    /** Stores the value and, when available, sends it as the key's state (also when unchanged). */
    void setValue (const juce::var& newValue) override;

    /** Binds to the param: follows its "value", toggles, writes through the param's value model. */
    void setParameter (juce::ValueTree param, std::shared_ptr<shared::ValueModelService> service) override;

    void press();

    /** Also sends the key's state again: hosts may have flipped it themselves on key up. */
    void release();

    /** Only for keys that act on press; turning it off stops a running repeat. */
    void setRepeat (bool shouldRepeat);
    bool isRepeating() const noexcept   { return repeat; }

    int mode = pressOnly;

    static constexpr int repeatTickMs = 100;
    static constexpr int firstRepeatMs = 800;
    static constexpr int fastRepeatFromMs = 2000;

private:
    void apply (bool pressed);
    void tick();

    bool repeat = false;
    int elapsed = 0;
    std::unique_ptr<WidgetTimer> timer;
};
