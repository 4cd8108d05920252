#pragma once

#include "device_server/app/AlertWindowManager.h"
#include "device_server/control_surface/ControlSurfaceAdapter.h"
#include "device_server/app/NetworkDeviceServer.h"
#include "device_server/app/ProfileImportManager.h"
#include "device_server/soundid/SoundIdManager.h"
#include "device_server/soundid/server/NetworkController.h"
#include "device_server/app/QuitDecision.h"
#include "device_server/app/RemoteClientApproval.h"
#include "shared/network/logging/ConnectionLineLog.h"
#include "device_server/app/RemoteClientApprovalDialog.h"
#include "device_server/app/TaskbarComponent.h"
#include "device_server/app/TeskDarkLookAndFeel.h"
#include "device_server/app/TeskLightLookAndFeel.h"
#include "device_server/app/TrayMenu.h"
#include "device_server/models/common/DeviceServerHost.h"
#include "device_server/models/UsbDeviceManager.h"
#include "device_server/renderer/DeviceServerRenderers.h"
#include "device_server/services/InaccessibleDevicesPublisher.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/discovery/LocalServerRecord.h"
#include "shared/network/logging/MaronelLogger.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** MaronelDeviceManager: owns the connected devices, publishes them on the local network and sits in
    the system tray. Services are made in the order below and end in reverse; quitting stops the
    network first (the goodbye goes out), then the devices are closed with their interfaces.
*/
class MaronelDeviceManagerApplication : public juce::JUCEApplication,
                                private juce::DarkModeSettingListener,
                                private DeviceServerHost
{
public:
    static constexpr const char* applicationName = "MaronelDeviceManager";
    static constexpr const char* applicationVersion = "1.3.5";

    /** The exit status of a server that ended because its device left (EX_TEMPFAIL): its systemd user unit
        starts it again while one of the maker's devices is still plugged in; every other end is 0. */
    static constexpr int deviceLeftExitStatus = 75;

    /** How long after its device left the server looks at the bus, for the other devices of an unplugged hub. */
    static constexpr int busSettleMs = 500;

    /** instance: this process's hold on being the one device server (not owned). */
    explicit MaronelDeviceManagerApplication (tavra::platform::SingleInstance* instance);
    ~MaronelDeviceManagerApplication() override;

    const juce::String getApplicationName() override       { return applicationName; }
    const juce::String getApplicationVersion() override    { return applicationVersion; }

    /** The single-instance hand-off is the program's own (see main). */
    bool moreThanOneInstanceAllowed() override             { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    void processCommandLine (const juce::String& commandLine);
    void displayImportDialogueWindow (int issue);

private:
    void darkModeSettingChanged() override;
    void showLocalNetworkAlert();
    void carryOut (QuitDecision::Action action);

    // What the device interfaces ask of the application.
    std::unique_ptr<ShownAlert> showAlert (const Alert& alert, AlertCallback onDismissed) override;
    void addMenuItems (const MenuItems& items) override     { trayMenu.addItems (items); }
    void removeMenuItems (const MenuItems& items) override  { trayMenu.removeItems (items); }
    void requestQuit() override                             { systemRequestedQuit(); }
    void requestQuitAfterDeviceLeft() override;

    /** Whether one of the maker's devices is on the bus now (for the simulated driver: in its latest scan). */
    bool isAnotherDeviceOnTheBus() const;

    /** At the end of a server that ended for its device, unless its user unit restarts it: the next one. */
    void startNextServerIfNeeded();

    tavra::platform::SingleInstance* const instance;
    shared::MaronelLogger logger;
    deviceserver::TeskLightLookAndFeel lightLookAndFeel;
    deviceserver::TeskDarkLookAndFeel darkLookAndFeel;
    shared::ConnectionLineLog connectionLines; // counted: this user's programs may connect without end
    std::unique_ptr<RemoteClientApproval> approval;
    maronel::network::NetworkController controller;
    maronel::network::LocalServerRecord localServerRecord; // where this user's programs find the server without DNS-SD
    shared::CommandManager commandManager;
    std::unique_ptr<DeviceServerRenderers> renderers;
    std::unique_ptr<UsbDeviceManager> usbDeviceManager;
    shared::ProfileImportManager profileImportManager;
    std::unique_ptr<NetworkDeviceServer> networkDeviceServer;
    std::unique_ptr<InaccessibleDevicesPublisher> inaccessibleDevices;
    std::unique_ptr<ControlSurfaceAdapter> controlSurface;
    deviceserver::AlertWindowManager alerts;
    RemoteClientApprovalDialog approvalDialog;
    TrayMenu trayMenu;
    std::unique_ptr<TaskbarComponent> tray;
    std::unique_ptr<tavra::platform::TerminationSignals> terminationSignals;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    QuitDecision quitDecision;

    // The SoundID link: peers on this machine always, others (when allowed) through the same approval.
    Maronel::TavraSoundId::NetworkController soundIdController;
    SoundIdManager soundIdManager;

    JUCE_DECLARE_NON_COPYABLE (MaronelDeviceManagerApplication)
};
