#pragma once

#include "control_app/shell/ConnectionStatusView.h"
#include "control_app/shell/ContentPanel.h"
#include "control_app/shell/ControlBar.h"
#include "control_app/shell/LocalNodeAutoConnect.h"
#include "control_app/shell/RefusalBanner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace UI { class TeskWindow; }

/** What the main window shows below its menu bar: the control bar over the content panel, and the system
    panel that slides in from the right over the content panel while SYSTEM is on. Until a device is bound
    the connection status stands in the content panel's place, saying what the program is doing. When the
    bound device refuses a change, the refusal notice comes up across the foot, over everything.

        MainComponent main (deviceClient, controller, meterClient, windowState, &mainWindow);
        main.setMenuBarHeightAbove (23);
        main.setThemeToggleCallback ([&] { windowManager.toggleTheme(); });
        main.setDevice (device, service);    // an invalid tree when the device went

    It switches between the speaker view (SPEAKERS), the set-up view (the room panel's SETUP) and the
    system panel (SYSTEM); without a bound device neither SYSTEM nor SETUP turns on, and losing the device
    leaves both. One dropped ".tpf" file goes to the profile import. It also keeps the program connected
    to the device servers on this machine. Message thread only.
*/
class MainComponent : public juce::Component,
                      public juce::FileDragAndDropTarget
{
public:
    static constexpr int maximumControlBarHeight = 100;
    static constexpr int slideMs = 375;

    /** The main window is the command target of the panels and owns the scaling watcher; may be null. */
    MainComponent (shared::NetworkDeviceClient& deviceClient, maronel::network::NetworkController& controller,
                   shared::MeterClient& meterClient, const juce::ValueTree& windowState, UI::TeskWindow* mainWindow);
    ~MainComponent() override;

    /** Binds the bar and every panel to the device; an invalid tree (no device) clears them, leaves the
        set-up view and closes the system panel.
    */
    void setDevice (const juce::ValueTree& device, shared::ValueModelServicePtr service);

    /** What the light/dark toggle does. */
    void setThemeToggleCallback (std::function<void()> callback);

    /** The height of the window's menu bar just above this component. The control bar takes a tenth of
        the height both have together, as when the menu bar is part of this component.
    */
    void setMenuBarHeightAbove (int height);

    /** Where a dropped profile file goes; the application's import by default. */
    std::function<void (const juce::File& file)> importProfile;

    ControlBar& getControlBar() noexcept            { return controlBar; }
    ContentPanel& getContentPanel() noexcept        { return contentPanel; }
    ConnectionStatusView& getConnectionStatus() noexcept    { return connectionStatus; }
    RefusalBanner& getRefusalBanner() noexcept      { return refusalBanner; }

    /** The system panel's place while it is alive (shown, or slid out by SPEAKERS or SETUP); else null. */
    juce::Component* getSystemPanel() const noexcept    { return systemPanel.get(); }
    bool isSystemPanelShown() const noexcept        { return systemPanelShown; }
    bool isDeviceBound() const noexcept             { return deviceBound; }
    juce::ComponentAnimator& getAnimator() noexcept { return animator; }

    /** Where the system panel goes: over the content panel when shown, just right of it when not. */
    juce::Rectangle<int> getSystemPanelTarget (bool shown) const;

    void resized() override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void showSpeakers();
    void toggleSystemPanel();
    void toggleSetup();
    void slide();
    void bindSystemPanel();
    int getControlBarHeight() const;

    shared::MeterClient& panelMeterClient;     // the system panel's, made later than the others
    ControlBar controlBar;
    ContentPanel contentPanel;
    ConnectionStatusView connectionStatus;
    RefusalBanner refusalBanner;
    std::unique_ptr<juce::Component> systemPanel;    // a SystemPanel while shown
    bool systemPanelShown = false;
    juce::ComponentAnimator animator;
    LocalNodeAutoConnect autoConnect;

    juce::ValueTree device;
    shared::ValueModelServicePtr service;
    bool deviceBound = false;
    int menuBarHeightAbove = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
