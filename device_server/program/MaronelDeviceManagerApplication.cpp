#include "MaronelDeviceManagerApplication.h"

#include "device_server/app/ControlProgram.h"
#include "device_server/app/ImportProblemAlert.h"
#include "device_server/app/NetworkDeviceFilter.h"
#include "device_server/app/ServerCommandLine.h"
#include "device_server/soundid/SoundIdPayloadKey.h"
#include "device_server/usb/driver/MakerDevicesOnBus.h"
#include "platform/CrashHandler.h"
#include "platform/DarkModeSetting.h"
#include "platform/DeviceServerStarter.h"
#include "platform/PlatformFolders.h"
#include "platform/ProcessList.h"
#include "shared/model/profiles/ProfileFileKey.h"
#include "shared/network/tcp/PeerLocation.h"

#include <unistd.h>

using maronel::network::NodeType;

namespace
{
    /** The profile-file format this server writes and the oldest firmware each product imports into. */
    const juce::String profileFormatVersion ("1.1.1");
    const juce::StringArray minimumFirmwareVersions { "14:1.1.0", "19:0.0.14" };

    constexpr const char* firmwareUpdaterName = "MaronelDFU";

    /** "_tavra_sid._tcp", or TAVRA_SOUNDID_SERVICE_TYPE when that holds one (tests run servers side by side). */
    juce::String soundIdServiceType()
    {
        const auto setting = juce::SystemStats::getEnvironmentVariable ("TAVRA_SOUNDID_SERVICE_TYPE", {});
        return setting.startsWithChar ('_') && setting.endsWith ("._tcp") ? setting : juce::String ("_tavra_sid._tcp");
    }

    /** SoundID Reference on other machines is admitted (after approval) only when this setting is "1";
        another user's on this machine always goes through the approval. */
    bool allowsRemoteSoundIdPeers()
    {
        return juce::SystemStats::getEnvironmentVariable ("TAVRA_SOUNDID_REMOTE_PEERS", {}) == "1";
    }
}

MaronelDeviceManagerApplication::MaronelDeviceManagerApplication (tavra::platform::SingleInstance* singleInstance)
    : instance (singleInstance),
      logger ("com.maronel.tavra", "MDM_Log_", shared::MaronelLogger::makeBanner (applicationName, applicationVersion)),
      approval (std::make_unique<RemoteClientApproval> (
          [this] (const juce::String& address, bool accept)
          {
              // One decision per address, for whichever listener it waits on.
              controller.resolvePendingConnection (address, accept);
              soundIdController.resolvePendingConnection (address, accept);
          },
          [this] (const juce::String& address, RemoteClientApproval::AnswerCallback answer) { approvalDialog.ask (address, std::move (answer)); })),
      controller (maronel::network::makeProgramControllerConfig(),
                  { 0, NodeType::Server, "MDM (" + juce::SystemStats::getComputerName() + ")" },
                  [this] (juce::StreamingSocket* socket) { return approval->handleConnectionRequest (socket); }),
      commandManager (controller.getMessageClientMap()),
      profileImportManager (profileFormatVersion, minimumFirmwareVersions,
                            [this] (shared::importExport::COMPATIBILITY_ISSUE_TYPE issue) { displayImportDialogueWindow (issue); },
                            shared::getProfileFileKey()),
      approvalDialog (alerts, [this] (const juce::String& address)
                      { return RemoteClientApprovalDialog::findNodeName (controller.getNodeStateManager(), address); }),
      // This user's own peers are admitted by the listener itself; another user's on this machine is asked
      // about as a network client is; one from another machine only when the setting allows such peers.
      soundIdController ([this] (juce::StreamingSocket* socket)
                         {
                             if (socket == nullptr || (! allowsRemoteSoundIdPeers() && ! maronel::network::isPeerOnThisMachine (*socket)))
                                 return maronel::network::CONNECTION_REJECTED;

                             return approval->handleConnectionRequest (socket);
                         }),
      soundIdManager (soundIdController, { getSoundIdPayloadKey(),
                                           [] { return ControlProgram::open(); },
                                           [this] (bool valid)
                                           {
                                               if (! valid)
                                                   displayImportDialogueWindow (shared::importExport::SOUNDID_INCOMPATIBLE);
                                           },
                                           soundIdServiceType() })
{
    // A client accepted in an earlier run is admitted before the budgets of anonymous peers from its first socket.
    controller.setAcceptedPeerCheck (RemoteClientApproval::wasAcceptedBefore);
    soundIdController.setAcceptedPeerCheck (RemoteClientApproval::wasAcceptedBefore);

    // One question per peer, for whichever listener it waits on: it goes when neither holds a socket of it.
    const auto stoppedWaiting = [this] (const juce::String& peer)
    {
        if (! controller.isWaiting (peer) && ! soundIdController.isWaiting (peer))
            approval->peerStoppedWaiting (peer);
    };

    controller.setWaitingPeerGoneCallback (stoppedWaiting);
    soundIdController.setWaitingPeerGoneCallback (stoppedWaiting);

    if (tavra::platform::isOtherProcessRunning (firmwareUpdaterName))
    {
        juce::Logger::writeToLog ("DFU app is running, quiting");
        systemRequestedQuit();
    }

    tavra::platform::installCrashHandler ("MDM crashed!");
}

MaronelDeviceManagerApplication::~MaronelDeviceManagerApplication()
{
    *alive = false;
    DeviceServerHost::set (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MaronelDeviceManagerApplication::initialise (const juce::String& commandLine)
{
    juce::Logger::writeToLog (juce::SystemStats::getOperatingSystemName());
    juce::Logger::writeToLog ("CPU: " + juce::String (juce::SystemStats::getCpuSpeedInMegahertz()) + "MHz  Cores: "
                              + juce::String (juce::SystemStats::getNumCpus()) + "  "
                              + juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + "MB");
    juce::Logger::writeToLog ("Runtime folder: " + tavra::platform::getUserTemporaryFolder().getFullPathName());

    processCommandLine (commandLine);

    // Device interfaces reach the alerts, the tray menu and quitting from their first moment.
    DeviceServerHost::set (this);

    // The renderers a device can follow, in their stored order, before any device is handled.
    renderers = std::make_unique<DeviceServerRenderers>();
    usbDeviceManager = std::make_unique<UsbDeviceManager> (controller, &commandManager);

    controller.setConnectionAcceptedCallback ([this] (int id) { connectionLines.write ("New Connection " + juce::String (id)); });
    controller.setConnectionLostCallback ([this] (int id) { connectionLines.write ("connection closed " + juce::String (id)); });
    controller.start ([this] { showLocalNetworkAlert(); });

    if (controller.getTcpPort() > 0)
        localServerRecord.publish ({ controller.getNodeInfo().id, controller.getTcpPort(), controller.getNodeInfo().name });

    networkDeviceServer = std::make_unique<NetworkDeviceServer> (controller);
    auto devices = networkDeviceServer->getDevicesTree();
    trayMenu.followDevices (devices);

    // Before the first device can arrive, so that every device is offered the import.
    profileImportManager.attach (devices, &commandManager);
    soundIdManager.attach (controller, devices, &commandManager);
    networkDeviceServer->setDeviceManager (usbDeviceManager.get());
    usbDeviceManager->start();
    inaccessibleDevices = std::make_unique<InaccessibleDevicesPublisher> (*UacLib::UsbDevices::getInstance(), devices);

    // The TAVRA Mini is refused to the vendor-request watcher, not to the driver: it is listed beside.
    usbDeviceManager->setRefusedVendorDevicesCallback ([this]
    {
        if (inaccessibleDevices != nullptr)
            inaccessibleDevices->setOtherRefusedDevices (usbDeviceManager->getRefusedVendorDevices());
    });

    soundIdManager.startServer();

    // Reading a file, quitting and updating firmware are this user's to ask: another user's client, even one
    // the user accepted, may change device values only.
    commandManager.setSenderCheck ([this] (const shared::CommandManager::Message& message)
    {
        const auto connection = controller.findConnection (message.connectionId);
        return connection != nullptr && connection->getPeerLocation().isThisUsers();
    });

    commandManager.addCommand (devices, shared::CommandManager::quit, "Quit",
                               [this] (shared::CommandManager::Message&) { systemRequestedQuit(); });
    // The work is done by each device's own command 9; this lists the application's offer.
    commandManager.addCommand (devices, shared::CommandManager::importTavraProfile, "Import Tavra Profile",
                               [] (shared::CommandManager::Message&) {});

    // EuCon surfaces, when the setting names the library; without it the mapping is off (one log line).
    tavra::platform::EuConLibrary::bindFromSetting();
    controlSurface = std::make_unique<ControlSurfaceAdapter> (&commandManager, devices,
        [] (const juce::ValueTree& tree, std::vector<int> ids, ControlSurfaceAdapter::DeviceCallback added, ControlSurfaceAdapter::DeviceCallback removed)
        {
            return std::make_shared<NetworkDeviceFilter> (tree, std::move (ids), std::move (added), std::move (removed));
        });

    juce::Desktop::getInstance().addDarkModeSettingListener (this);
    darkModeSettingChanged();

    tray = std::make_unique<TaskbarComponent> (trayMenu, [] { ControlProgram::open(); }, [this] { systemRequestedQuit(); });

    // Said on standard error as the logger started; the tray says it too, where the log cannot.
    if (logger.getProblem().isNotEmpty())
        tray->showProblem ("No log: " + logger.getProblem());

    terminationSignals = std::make_unique<tavra::platform::TerminationSignals> ([this] (int signal)
    {
        juce::Logger::writeToLog ("Quit requested by signal " + juce::String (signal));
        systemRequestedQuit();
    });

    if (instance != nullptr)
        instance->serve ([this] (const juce::String& line) { anotherInstanceStarted (line); });
}

void MaronelDeviceManagerApplication::shutdown()
{
    terminationSignals.reset();
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
    localServerRecord.withdraw (controller.getTcpPort());
    soundIdManager.stopServer();
    controller.stop();
    tray.reset();

    // Surfaces let go of the device trees before the devices go.
    controlSurface.reset();

    // Devices are closed while everything they report to still exists.
    inaccessibleDevices.reset();
    networkDeviceServer.reset();
    usbDeviceManager.reset();
    renderers.reset();
    DeviceServerHost::set (nullptr);
    startNextServerIfNeeded();
    juce::Logger::writeToLog ("Shutdown");
}

void MaronelDeviceManagerApplication::startNextServerIfNeeded()
{
    // The user's unit starts the process it ran again by itself (systemd names that process's id to it).
    const bool runByItsUnit = juce::SystemStats::getEnvironmentVariable ("SYSTEMD_EXEC_PID", {}) == juce::String ((int) ::getpid());

    // Ended for a device that left while one of the maker's devices is on the bus (another one, or the one
    // that left, plugged back meanwhile): the next server serves it, once this one has let go of being the one.
    if (getApplicationReturnValue() != deviceLeftExitStatus || runByItsUnit || ! isAnotherDeviceOnTheBus())
        return;

    juce::Logger::writeToLog ("Starting the next server for the devices plugged in, once this one has ended");
    tavra::platform::DeviceServerStarter::start (juce::File::getSpecialLocation (juce::File::currentExecutableFile), (int) ::getpid());
}

void MaronelDeviceManagerApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    juce::Logger::writeToLog ("Another instance started");
    processCommandLine (commandLine);

    // udev's rule starts the program at every event of the maker's devices (a plug, the postinst's replay of a
    // device whose access changed): the running one looks at the bus again.
    if (! quitDecision.isStopping())
        if (auto* devices = UacLib::UsbDevices::getInstanceWithoutCreating())
            devices->rescan();
}

void MaronelDeviceManagerApplication::processCommandLine (const juce::String& commandLine)
{
    if (ServerCommandLine::asksToQuit (commandLine))
    {
        juce::Logger::writeToLog ("Quit requested by the command line");
        carryOut (quitDecision.commandLineAsksToQuit());
    }
}

void MaronelDeviceManagerApplication::systemRequestedQuit()
{
    juce::Logger::writeToLog ("systemRequestedQuit");
    carryOut (quitDecision.quitRequested());
}

void MaronelDeviceManagerApplication::requestQuitAfterDeviceLeft()
{
    juce::Logger::writeToLog ("systemRequestedQuit: its device left");
    const auto action = quitDecision.quitRequested();

    if (action == QuitDecision::Action::none)
        return;

    setApplicationReturnValue (deviceLeftExitStatus);

    // The devices behind an unplugged hub leave one by one, milliseconds apart: the bus is asked once
    // they all have. Every other quit asked for meanwhile finds this one on its way.
    juce::Timer::callAfterDelay (busSettleMs, [this, action, isAlive = std::weak_ptr<bool> (alive)]
    {
        if (const auto a = isAlive.lock(); a == nullptr || ! *a)
            return;

        // Another of the maker's devices is still here: the next server serves it, and the control
        // program bound to it stays to bind it there again.
        if (isAnotherDeviceOnTheBus())
        {
            juce::Logger::writeToLog ("Another device stays: the control program is left open for the next server");
            carryOut (QuitDecision::Action::stop);
        }
        else
        {
            carryOut (action);
        }
    });
}

bool MaronelDeviceManagerApplication::isAnotherDeviceOnTheBus() const
{
    // Asked of the bus, not of this server's lists: a device still waiting, initialising or refused stays
    // as a served one does, and one that left with the device leaving now (a hub unplugged) is gone,
    // though its own report has not come yet. The device that left is no longer on the bus.
    const auto ports = UacLib::MakerDevicesOnBus::findPorts();

    if (! ports.isEmpty())
    {
        juce::Logger::writeToLog ("On the bus: " + ports.joinIntoString (" "));
        return true;
    }

    // The simulated driver's devices are on no bus: its latest scan lists them. Only the driver over
    // usbfs can take an interface from the system's audio driver.
    const auto* devices = UacLib::UsbDevices::getInstanceWithoutCreating();

    return devices != nullptr && devices->getDriver().isLoaded() && ! devices->getDriver().canTakeAudioControlInterface()
        && devices->getNumListedDevices() + devices->getRefusedDevices().size() > 0;
}

void MaronelDeviceManagerApplication::carryOut (QuitDecision::Action action)
{
    if (action == QuitDecision::Action::startControlProgramAndStop)
        ControlProgram::startWithExitAll();

    if (action != QuitDecision::Action::none)
        quit();
}

void MaronelDeviceManagerApplication::darkModeSettingChanged()
{
    if (tavra::platform::DarkModeSetting::get().isDarkModeActive())
        juce::LookAndFeel::setDefaultLookAndFeel (&darkLookAndFeel);
    else
        juce::LookAndFeel::setDefaultLookAndFeel (&lightLookAndFeel);
}

void MaronelDeviceManagerApplication::showLocalNetworkAlert()
{
    alerts.showAlertWindow ("LOCAL NETWORK PERMISSIONS NEEDED", "Enable network permissions within the OS settings.",
                            { "HELP", "OK" }, 0, nullptr, [] (int result, const juce::String&)
                            {
                                if (result == 1)
                                    ImportProblemAlert::getLocalNetworkHelpArticle().launchInDefaultBrowser();
                            });
}

void MaronelDeviceManagerApplication::displayImportDialogueWindow (int issue)
{
    const auto alert = ImportProblemAlert::forIssue (issue);

    if (alert.title.isEmpty())
        return;

    juce::Logger::writeToLog ("Import problem " + juce::String (issue) + ": " + alert.message);
    alerts.showAlertWindow (alert.title, alert.message, { ImportProblemAlert::helpButton, ImportProblemAlert::closeButton }, 0, nullptr,
                            [article = alert.helpArticle] (int result, const juce::String&)
                            {
                                if (result == 1 && ! article.isEmpty())
                                    article.launchInDefaultBrowser();
                            });
}

std::unique_ptr<DeviceServerHost::ShownAlert> MaronelDeviceManagerApplication::showAlert (const Alert& alert, AlertCallback onDismissed)
{
    // Closing the alert through its handle must not answer it.
    auto answered = std::make_shared<bool> (false);
    shared::ui::AlertWindowManager::Request request;
    request.title = alert.title;
    request.message = alert.message;

    for (const auto& text : alert.buttons)
        request.buttons.push_back ({ text, true });

    request.returnKeyButton = alert.buttons.size() >= 2 ? 0 : -1;
    const int numButtons = alert.buttons.size();
    request.callback = [answered, numButtons, onDismissed = std::move (onDismissed)] (int result, juce::String)
    {
        if (std::exchange (*answered, true) || onDismissed == nullptr)
            return;

        // The helper numbers buttons 1.. with the last one 0; the interfaces count from 0.
        onDismissed (result == 0 ? juce::jmax (0, numButtons - 1) : result - 1);
    };

    const int number = alerts.showAlertWindow (std::move (request));

    struct Handle : ShownAlert
    {
        Handle (std::weak_ptr<bool> a, deviceserver::AlertWindowManager& w, int n, std::shared_ptr<bool> d)
            : appAlive (std::move (a)), alerts (w), number (n), answered (std::move (d)) {}

        ~Handle() override
        {
            *answered = true;

            if (auto a = appAlive.lock(); a != nullptr && *a)
                alerts.dismissAlertWindow (number);
        }

        std::weak_ptr<bool> appAlive;
        deviceserver::AlertWindowManager& alerts;
        int number;
        std::shared_ptr<bool> answered;
    };

    return std::make_unique<Handle> (alive, alerts, number, answered);
}
