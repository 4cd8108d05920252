#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** What every key and dial widget holds: the value the Stream Deck shows, whether its control is
    available, and the write to the device tree (the setter), which runs from the asynchronous update
    and never inside a host event. Several triggers before the update runs give one write.
    Message thread only.
*/
class ESDWidget : public juce::AsyncUpdater
{
public:
    ~ESDWidget() override;

    void handleAsyncUpdate() override;

    virtual void refresh() {}

    /** Stores the value when it differs from the current one. */
    virtual void setValue (const juce::var& newValue);

    void forceUpdate (const juce::var& newValue)    { setValue (newValue); }

    const juce::var& getValue() const noexcept      { return value; }
    bool isAvailable() const noexcept               { return available; }

protected:
    /** A press of a control that is not available. */
    virtual void showUnavailable() {}

    std::function<void()> setter;
    juce::var value;
    bool available = false;
};
