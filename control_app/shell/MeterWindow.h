#pragma once

#include "control_app/panels/meters/MeterBridge.h"
#include "control_app/shell/TeskWindow.h"

/** The metering window ("METERING"): an extended meter bridge of the bound device below the window's
    header. Made by the window manager for "MeteringWindow" and bound with setMeters after it opens and
    whenever the device changes.
*/
class MeterWindow : public UI::TeskWindow
{
public:
    MeterWindow (shared::MeterClient& client, juce::ValueTree stateNode, std::function<void()> onClose);
    ~MeterWindow() override;

    /** Shows the device's meters; a set of fewer than 4 lets the window shrink to 300 px wide. */
    void setMeters (juce::ValueTree meters);

    MeterBridge& getBridge() noexcept                       { return *bridge; }
    juce::Point<int> getMinimumContentSize() const noexcept { return minimumContentSize; }

    static constexpr int narrowWidth = 300, wideWidth = 680, minimumHeight = 400;
    static constexpr int metersOfANarrowWindow = 3;

private:
    MeterBridge* bridge = nullptr;   // owned by the window's content
    juce::Point<int> minimumContentSize { wideWidth, minimumHeight };

    void setMinimumContent (int width, int height);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterWindow)
};
