#pragma once

#include "control_app/shell/ControlBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the main window shows: the control bar across the top over the body where the device's
    panels go.
*/
class MainWindowContent : public juce::Component
{
public:
    /** The bar takes a tenth of the height, never more than this. */
    static constexpr int maximumControlBarHeight = 100;

    explicit MainWindowContent (juce::ApplicationCommandManager* commandManager);
    ~MainWindowContent() override;

    /** Binds the control bar to the device's "State"; a device without one, or an invalid tree, clears it. */
    void setDevice (const juce::ValueTree& device, shared::ValueModelServicePtr service);

    /** Called when the user presses the control bar's light/dark toggle. */
    std::function<void()> onToggleTheme;

    ControlBar& getControlBar() noexcept    { return controlBar; }
    juce::Component& getBody() noexcept    { return body; }

    void resized() override;

private:
    ControlBar controlBar;
    juce::Component body;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindowContent)
};
