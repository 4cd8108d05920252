#pragma once

#include "control_app/shell/AboutComponent.h"
#include "control_app/shell/DeviceCommandSender.h"
#include "control_app/shell/MainWindow.h"
#include "control_app/shell/SoundIdNoticeDialogues.h"
#include "control_app/shell/StateSectionSaver.h"
#include "control_app/shell/StreamDeckPluginOffer.h"
#include "shared/gui/AlertWindowManager.h"
#include "shared/gui/TeskLookAndFeel.h"
#include "shared/model/devices/MeterClient.h"
#include "shared/model/devices/NetworkDeviceClient.h"
#include "shared/model/devices/PropertyListener.h"
#include "shared/model/devices/SoundIdUiMessageHandler.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

/** Owns the control program's top-level windows and what belongs to them as a whole: the window kinds
    with their default sizes, the window states kept in the state file ("Windows" and
    "AlertSuppression", read at construction, saved a second after each change and at destruction),
    the colour scheme in force, the alert helper, the application commands no panel owns, and the
    binding of every open window to the device the device filter reports.

    @code
    auto windows = std::make_unique<WindowManager> ("TAVRA Control", deviceClient, controller, meterClient, commandManager);
    windows->setDevice (device, valueModels);   // each device report; an invalid tree when it went
    @endcode

    Message thread only.
*/
class WindowManager : public shared::SoundIdUiMessageHandler,
                      public juce::ApplicationCommandTarget,
                      public juce::FocusChangeListener
{
public:
    static const juce::Identifier mainWindowId, meteringWindowId, eqWindowId, mixerWindowId;
    static const juce::Identifier windowsSectionId, alertSuppressionSectionId, themeId;

    /** What a window maker gets to make its window with. */
    struct WindowSetup
    {
        WindowManager& manager;
        juce::ValueTree state;                  // the window's node in "Windows"
        std::function<void()> onClose;          // closes it through the window manager
        juce::ApplicationCommandManager& commandManager;
        shared::MeterClient& meterClient;
        juce::ValueTree device;                 // the bound device; invalid when none
        shared::ValueModelServicePtr service;
        bool hasMixer;
    };

    /** One window kind: how to make it, and how to bind the open window to a device. */
    struct WindowMaker
    {
        /** The window, or nothing when it cannot be shown now (no device, no mixer, not built yet). */
        std::function<std::unique_ptr<UI::TeskWindow> (const WindowSetup&)> make;

        /** Called with a valid device only; may be empty. */
        std::function<void (UI::TeskWindow&, const juce::ValueTree& device, shared::ValueModelServicePtr)> bind;
    };

    /** Loads the state file, sets the scheme it names and opens the main window. Nothing is owned. */
    WindowManager (const juce::String& programName, shared::NetworkDeviceClient& deviceClient,
                   maronel::network::NetworkController& controller, shared::MeterClient& meterClient,
                   juce::ApplicationCommandManager& commandManager);

    /** Closes the alerts, then every window, and saves the window states, the scheme and the alert
        suppressions.
    */
    ~WindowManager() override;

    /** The device filter's report (after the value models are bound), or an invalid tree when the device
        went: windows other than the main window then close but stay marked open, so the next device
        opens them again.
    */
    void setDevice (const juce::ValueTree& device, shared::ValueModelServicePtr service);

    /** Opens the window, or brings it to the front when it is open. */
    void openWindow (const juce::Identifier& id);

    /** The close callback of every window: any but the main window is deleted; closing the main window,
        or the last one, asks the application to quit. The id is a copy: the callback that passes it
        goes with the window.
    */
    void closeWindow (juce::Identifier id);

    /** Files the window under its state node's type, replacing (deleting) one filed there before. */
    void registerWindow (std::unique_ptr<UI::TeskWindow> window);

    juce::DocumentWindow* getOpenWindow (const juce::Identifier& id) const;

    /** The window's node in "Windows", or an invalid tree for an id that is no window kind. */
    juce::ValueTree getWindowState (const juce::Identifier& id) const;

    shared::ui::AlertWindowManager& getAlertWindowManager() noexcept     { return *alerts; }

    /** The main window's watcher, or null when the main window is not open. */
    ScalingWatcher* getMainWindowScalingWatcher();

    /** Swaps the look-and-feel in force for one of the other scheme, and names it in "Windows". */
    void toggleTheme();
    bool isLightTheme() const;

    void bindMeteringWindow();
    void bindMixerWindow();

    /** Replaces the maker of one window kind. */
    void setWindowMaker (const juce::Identifier& id, WindowMaker maker);

    /** The About box (command 3), in an alert over the main window, closed by its CLOSE button or Escape. */
    void showAboutBox();

    /** Sends a chosen SoundID Reference profile to the bound device's server (command 8, once a file
        is chosen). Without a bound device, or for a file that is missing, unreadable or too large for one
        message, an alert names the file and the reason, and nothing is sent.
    */
    void importSoundIdProfile (const juce::File& file);

    const juce::ValueTree& getDevice() const noexcept   { return device; }
    bool hasMixer() const noexcept                     { return deviceHasMixer; }
    AboutComponent* getAboutBox() const noexcept       { return aboutBox.get(); }
    SoundIdNoticeDialogues& getSoundIdNotices() noexcept    { return *soundIdNotices; }
    StreamDeckPluginOffer& getStreamDeckPluginOffer() noexcept  { return *streamDeckOffer; }
    juce::ValueTree getStateTree() const               { return stateTree; }

    /** Asks the application to quit (through its unsaved-changes prompt). Replaceable for tests. */
    std::function<void()> requestQuit;

    /** Sends a command about the bound device to its own server with the payload as it stands (a void
        var for a command that takes none); false when nothing was sent. Replaceable for tests.
    */
    std::function<bool (const juce::ValueTree& device, int commandId, const juce::var& payload)> sendCommand;

    // Scheme read from the "Windows" section: light only for "light" in any letter case.
    static bool isLightThemeName (const juce::String& theme);

    /** Gives every window kind its node in "Windows", and a node without "windowWidth" its default
        size centred on the main display's whole area (WindowPlacement::centreOn: a window taller than
        the display keeps its top on it).
    */
    static void fillWindowDefaults (juce::ValueTree windows, juce::Rectangle<int> mainDisplayArea);

    /** The default size of a window kind; nothing for an id that is no window kind. */
    static std::optional<juce::Point<int>> getDefaultSize (const juce::Identifier& id);

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override    { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // juce::FocusChangeListener
    void globalFocusChanged (juce::Component* focusedComponent) override;

    // shared::SoundIdUiMessageHandler
    void onMeasurementRequest (maronel::network::INode& serverNode, int questionToken) override;
    void onImportProfileRequest (maronel::network::INode& serverNode, const juce::String& profileName, int questionToken) override;
    void onImportStatus (maronel::network::INode& serverNode, const juce::String& statusText) override;
    void onConnectedDevices (maronel::network::INode& serverNode) override;
    void onExportAborted (maronel::network::INode& serverNode, const juce::String& reason) override;

private:
    void loadWindowStates();
    void setLookAndFeel (bool light);
    bool isFocusedAndShowing (const juce::Identifier& id) const;
    void bindWindow (const juce::Identifier& id);
    void closeWindowsOtherThanMain();
    void watchFocusWindowParameter();
    bool checkFirmware();
    void closeFirmwareAlert();
    void chooseSoundIdProfile();
    void requestFirmwareUpdate();
    WindowSetup makeSetup (const juce::Identifier& id);

    juce::ApplicationCommandManager& commandManager;
    maronel::network::NetworkController& controller;
    shared::MeterClient& meterClient;

    // Destroyed last: every window and alert is drawn by it.
    std::unique_ptr<shared::ui::TeskLookAndFeel> lookAndFeel;

    juce::ValueTree device;
    shared::ValueModelServicePtr service;
    bool deviceHasMixer = false;

    juce::ValueTree stateTree;
    std::map<juce::String, juce::ValueTree> windowStates;
    std::map<juce::String, WindowMaker> makers;
    const std::map<int, juce::Identifier> focusWindows;

    // Shown inside alerts, so it outlives the alert helper.
    std::unique_ptr<AboutComponent> aboutBox;

    // Ended before the windows: an alert, even one answered, is laid out again around the window it
    // was centred on whenever the look-and-feel changes.
    std::unique_ptr<shared::ui::AlertWindowManager> alerts = std::make_unique<shared::ui::AlertWindowManager>();

    // The firmware alert of the bound device: its number, and whether it still asks (cleared when the
    // device it was about goes, so that its close quits nothing).
    int firmwareAlert = -1;
    std::shared_ptr<bool> firmwareAlertAsks;
    std::unique_ptr<SoundIdNoticeDialogues> soundIdNotices;
    std::unique_ptr<StreamDeckPluginOffer> streamDeckOffer;

    std::unique_ptr<juce::FileChooser> soundIdChooser;
    std::unique_ptr<shared::PropertyListener> focusWindowListener;
    DeviceCommandSender sender;

    std::map<juce::String, std::unique_ptr<UI::TeskWindow>> openWindows;
    std::unique_ptr<StateSectionSaver> stateSaver;

    JUCE_DECLARE_NON_COPYABLE (WindowManager)
};
