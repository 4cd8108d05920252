#pragma once

#include "shared/model/devices/PropertyListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A lamp for one clock source's "ClkStatus": green while the device reports it locked (2), red otherwise,
    darkened or lightened where the panel's background would hide it.
*/
class ClockStatusIndicator : public juce::Component
{
public:
    explicit ClockStatusIndicator (const juce::String& name);

    /** Follows the parameter's "value" from now on, replacing an earlier binding. */
    void bindStatus (const juce::ValueTree& statusParameter);

    int getStatus() const noexcept   { return status; }
    juce::Colour getLampColour() const noexcept   { return juce::Colour (status == lockedStatus ? lockedColour : unlockedColour); }

    void paint (juce::Graphics& g) override;

    static constexpr int lockedStatus = 2;
    static constexpr juce::uint32 lockedColour = 0xff25af43, unlockedColour = 0xffe51a1a;

private:
    void show (const juce::var& value);

    int status = 0;
    std::unique_ptr<shared::PropertyListener> listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClockStatusIndicator)
};
