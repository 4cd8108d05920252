#pragma once

#include "control_app/panels/mixer/ChannelStripContainer.h"
#include "control_app/panels/mixer/MasterComponent.h"
#include "control_app/panels/mixer/MonitoringComponent.h"
#include "control_app/widgets/CommandHost.h"

#include <functional>
#include <memory>

/** The mixer window's content: below a menu bar, the channel slots of the selected mix in a sideways
    scrolling viewport, the mix master section and the monitoring section (385 px each, at the right).
    The viewport shows whole slots; what is left of a slot's width widens the mix master section.
    It owns the command that shows and hides the strips' input controls, and asks its window for a new
    width when a channel group is hidden or shown.

        MixerComponent mixer (meterClient, { &commandManager, [&] (auto id, auto* target) { window.setCommandTarget (id, target); } });
        mixer.onRequiredWidthChanged = [&] (int width, bool animate) { window.setContentWidth (width, animate); };
        mixer.setMixer (state.getChildWithName ("Mixer"), state.getChildWithName ("Inputs"), service);

    Message thread only.
*/
class MixerComponent : public juce::Component,
                       public juce::ApplicationCommandTarget
{
public:
    /** Where the component's command is routed and announced. */
    using CommandHost = ::CommandHost;

    /** logoSvg: the wordmark the monitoring section shows. */
    MixerComponent (shared::MeterClient& meterClient, CommandHost commandHost, const char* logoSvg = nullptr);
    ~MixerComponent() override;

    /** Rebuilds the slots and the mix panels; the first mix is expanded and its slots shown. */
    void setMixer (const juce::ValueTree& mixer, const juce::ValueTree& inputs, shared::ValueModelServicePtr service);
    void setMasterInput (const juce::ValueTree& masterInput, shared::ValueModelServicePtr service);
    void setOutputs (const juce::ValueTree& outputs, shared::ValueModelServicePtr service);

    /** (the width the content needs, whether the window should animate to it) after a group was hidden or shown. */
    std::function<void (int width, bool animate)> onRequiredWidthChanged;

    /** The width that shows every visible slot beside the two sections. */
    int getRequiredWidth() const;

    /** The widest width within the one available that shows whole slots beside the two sections (the
        sections alone when not one slot fits), no wider than the required width.
    */
    int getWidthOfWholeSlotsWithin (int available) const;

    juce::MenuBarComponent& getMenuBar() noexcept            { return *menuBar; }
    ChannelStripContainer& getChannelStrips() noexcept        { return *channelStrips; }
    MasterComponent& getMaster() noexcept                     { return *master; }
    MonitoringComponent& getMonitoring() noexcept             { return *monitoring; }
    juce::Viewport& getViewport() noexcept                    { return *viewport; }

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int sectionWidth = 385;
    static constexpr int sectionsWidth = 2 * sectionWidth;
    static constexpr int menuBarHeight = 23;
    static constexpr int scrollBarThickness = 14;
    static constexpr juce::CommandID toggleInputControlsCommand = 7;

private:
    void channelVisibilityChanged (int groupIndex, bool visible);

    CommandHost commandHost;

    // Destroyed from the last up: the menu bar first, the strips last.
    std::unique_ptr<ChannelStripContainer> channelStrips;
    std::unique_ptr<MasterComponent> master;
    std::unique_ptr<MonitoringComponent> monitoring;
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<juce::MenuBarComponent> menuBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerComponent)
};
