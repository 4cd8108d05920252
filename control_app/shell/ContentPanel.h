#pragma once

#include "control_app/eq/SetupPanel.h"
#include "control_app/panels/groups/GroupsPanel.h"
#include "control_app/panels/meters/MeterBridge.h"
#include "control_app/panels/monitor/MasterPanel.h"
#include "control_app/panels/monitor/MonitorPanel.h"
#include "control_app/panels/room/RoomPanel.h"
#include "control_app/panels/profiles/ProfilesPanel.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "shared/model/devices/MeterClient.h"
#include "shared/model/devices/NetworkDeviceClient.h"
#include "shared/network/controller/NetworkController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace UI { class TeskWindow; }

/** The body of the main window below the control bar: the monitor, profiles and groups panels in a left
    column, the master panel and the meter bridge across the top of the right part, and the room panel
    below them, which in the set-up view makes room for the set-up panel sliding in from the right.

        ContentPanel content (deviceClient, controller, meterClient, windowState, mainWindow);
        content.setDevice (device, service);    // every panel in one step; an invalid tree clears them
        content.setLayoutMode (ContentPanel::setupLayout);

    Each binding gives the panels a new, empty EQ clipboard.
    Message thread only.
*/
class ContentPanel : public juce::Component
{
public:
    enum LayoutMode { normalLayout = 0, setupLayout = 1 };

    static constexpr int modeAnimationMs = 500;

    /** Sends a command about the bound device to its server, its arguments wrapped once; false when
        nothing was sent. */
    using CommandSender = std::function<bool (const juce::ValueTree& device, int commandId, const juce::Array<juce::var>& arguments)>;

    /** What the profiles panel sends its commands through: a command id and its payload, an array of
        arguments (anything else is taken as the one argument, void as none). */
    using ProfileCommandCallback = std::function<bool (int commandId, const juce::var& payload)>;

    /** The device client is not used here. The main window (may be null) is the command target of the
        panels and owns the scaling watcher. */
    ContentPanel (shared::NetworkDeviceClient& deviceClient, maronel::network::NetworkController& controller,
                  shared::MeterClient& meterClient, const juce::ValueTree& windowState, UI::TeskWindow* mainWindow);
    ~ContentPanel() override;

    /** Binds every panel to the device (a "Device" tree), or clears them for an invalid tree. */
    void setDevice (const juce::ValueTree& device, shared::ValueModelServicePtr service);

    /** Switches between the normal view and the set-up view (animated); renews the focus order. */
    void setLayoutMode (int mode);
    int getLayoutMode() const noexcept                  { return layoutMode; }

    /** Where the room panel and the set-up panel are going in the current mode. */
    juce::Rectangle<int> getRoomPanelTarget() const noexcept    { return roomTarget; }
    juce::Rectangle<int> getSetupPanelTarget() const noexcept   { return setupTarget; }

    /** Whether the set-up panel counts as hidden (its EQ editor then ignores its key shortcuts). */
    bool isSetupPanelHidden() const noexcept            { return setupPanelHidden; }

    /** The command callback of the last binding; with no device it sends nothing. */
    const ProfileCommandCallback& getProfileCommandCallback() const noexcept   { return profileCommandCallback; }

    MonitorPanel& getMonitorPanel() noexcept            { return monitorPanel; }
    MasterPanel& getMasterPanel() noexcept              { return masterPanel; }
    MeterBridge& getMeterBridge() noexcept              { return meterBridge; }
    ProfilesPanel& getProfilesPanel() noexcept          { return profilesPanel; }
    GroupsPanel& getGroupsPanel() noexcept              { return groupsPanel; }
    RoomPanel& getRoomPanel() noexcept                  { return roomPanel; }
    SetupPanel& getSetupPanel() noexcept                { return setupPanel; }
    EqClipboard* getClipboard() const noexcept          { return clipboard.get(); }
    juce::ComponentAnimator& getAnimator() noexcept     { return animator; }

    /** Replaceable for tests; sends over the device's own server connection by default. */
    CommandSender sendCommand;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void layOut();
    void runModeAnimation();
    void setSetupPanelHidden (bool shouldBeHidden);
    void updateFocusOrder();
    ProfileCommandCallback makeProfileCommandCallback (const juce::ValueTree& device);

    maronel::network::NetworkController& controller;
    const shared::NetworkDeviceClient& mirrors;
    shared::MeterClient& meterClient;
    shared::ValueModelServicePtr service;

    // Before the panels: the groups panel keeps a pointer to it until it is cleared.
    std::unique_ptr<EqClipboard> clipboard;

    MonitorPanel monitorPanel;
    MasterPanel masterPanel;
    MeterBridge meterBridge;
    ProfilesPanel profilesPanel;
    GroupsPanel groupsPanel;
    RoomPanel roomPanel;
    SetupPanel setupPanel;

    juce::ComponentAnimator animator;
    int layoutMode = normalLayout;
    bool setupPanelHidden = true;
    juce::Rectangle<int> roomTarget, setupTarget;
    ProfileCommandCallback profileCommandCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentPanel)
};
