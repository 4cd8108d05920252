/*
 * Runs the control program from start to end and connects its services. Device changes go from the
 * filter through onDeviceTreeChanged to the version check, which calls bindDevice to pass the
 * device to the undo histories, the windows and the import queue. Profile files named by this
 * start or a later one go through takeCommandLine into that queue, which calls startQueuedImport
 * when one is due. The window manager exists only between initialise and shutdown, so methods that
 * can be called outside that time test it for null.
 */
#include "TeskClientApplication.h"

#include "control_app/widgets/dsp/UndoManagerRegistry.h"
#include "platform/CrashHandler.h"
#include "platform/PlatformFolders.h"

#include "shared/model/devices/ShownProducts.h"

// Members are made in the order the header declares them, whatever the order of this list. The
// command line is parsed already here because the choice of log must be made before the services
// that follow; initialise parses it again, then with the working directory.
TeskClientApplication::TeskClientApplication (tavra::platform::SingleInstance* singleInstance)
    : instance (singleInstance),
      quitOnlyLog (ControlCommandLine::parse (juce::JUCEApplicationBase::getCommandLineParameters()).quitRequested),
      logger (ControlCommandLine::parse (juce::JUCEApplicationBase::getCommandLineParameters()).quitRequested
                  ? nullptr
                  : std::make_unique<shared::MaronelLogger> ("com.maronel.tavra", "TAVRA_Log_",
                                                             shared::MaronelLogger::makeBanner (applicationName, applicationVersion))),
      controller (maronel::network::makeProgramControllerConfig(), { 0, maronel::network::NodeType::ControlClient, "Tavra Desktop App" }),
      meterClient (controller),
      deviceClient (controller),
      valueModels (std::make_shared<shared::ValueModelService> (valueModelFactories)),
      lookupFactory (std::make_shared<shared::LookupTableValueModelFactory>()),
      rangeFactory (std::make_shared<shared::RangeValueModelFactory>()),
      launcher (DeviceServerLauncher::getOwnFolder()),
      versionCheck (controller, *valueModels, launcher),
      deviceFilter (deviceClient.getConnectedNodesTree(), shared::shownProductIds(),
                    [this] (juce::ValueTree& device) { onDeviceTreeChanged (device); })
{
    tavra::platform::installCrashHandler ("Tavra crashed!");

    // One undo history per output for the whole run, renewed with each bound device.
    UndoManagerRegistry::getInstance();

    valueModels->registerFactory (lookupFactory);
    valueModels->registerFactory (rangeFactory);

    versionCheck.onBindDevice = [this] (const juce::ValueTree& device) { bindDevice (device); };
    versionCheck.onReplacementFailed = [this] (const juce::String& version) { showOutdatedServerAlert (version); };
    // Tells the queue that an import has ended. Without it the files behind the first one would
    // keep waiting.
    profileImports.onImportEnded = [this] { pendingImports.importEnded(); };
}

TeskClientApplication::~TeskClientApplication()
{
    // Already null after a normal shutdown; this covers a run that ended without one. The windows
    // use the registry's undo histories, so they must go before it.
    windowManager.reset();
    UndoManagerRegistry::deleteInstance();
}

void TeskClientApplication::initialise (const juce::String& commandLine)
{
    juce::Logger::writeToLog ("Runtime folder: " + tavra::platform::getUserTemporaryFolder().getFullPathName());
    const auto line = ControlCommandLine::parse (commandLine, juce::File::getCurrentWorkingDirectory());

    // "exitall": nothing is opened, launched or announced.
    if (line.quitRequested)
    {
        juce::Logger::writeToLog ("Quit requested by the command line");
        quit();
        return;
    }

    // Set up after the "exitall" test, so a start that merely quits does not begin to serve other
    // starts. The pointer is null in tests.
    if (instance != nullptr)
        instance->serve ([this] (const juce::String& line) { anotherInstanceStarted (line); });

    // A signal quits at once: nobody is there to answer the unsaved-changes prompt.
    terminationSignals = std::make_unique<tavra::platform::TerminationSignals> ([this] (int signal)
    {
        juce::Logger::writeToLog ("Quit requested by signal " + juce::String (signal));
        quit();
    });

    // Made before the window manager, which is given a reference to it. The header declares the
    // two in the same order, so the command manager is also destroyed later.
    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    windowManager = std::make_unique<WindowManager> (applicationName, deviceClient, controller, meterClient, *commandManager);
    deviceClient.setSoundIdUiMessageHandler (windowManager.get());
    juce::Logger::writeToLog ("Main window opened");

    // Once there is a window to say what is refused; the files wait for a device.
    takeCommandLine (line);

    launchDeviceServer ({});
    controller.start ({});
    localServers.start();
}

void TeskClientApplication::shutdown()
{
    // Goes first so that a signal arriving during the teardown no longer calls quit().
    terminationSignals.reset();
    // The client was given a plain pointer to the window manager, so it has to be cleared before
    // the next line destroys the object.
    deviceClient.setSoundIdUiMessageHandler (nullptr);
    windowManager.reset();
    // The network stops after the windows are gone, since the window manager was built on the
    // controller and its clients. The server finder stops before the controller, the reverse of
    // the start.
    localServers.stop();
    controller.stop();
    juce::Logger::writeToLog ("Shutdown");
}

void TeskClientApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    juce::Logger::writeToLog ("Another instance started");
    handleCommandLine (commandLine);
}

void TeskClientApplication::systemRequestedQuit()
{
    juce::Logger::writeToLog ("systemRequestedQuit");

    // The profiles panel asks about unsaved changes first, and quits once answered.
    if (windowManager != nullptr && windowManager->getDevice().isValid())
        if (auto* main = dynamic_cast<UI::MainWindow*> (windowManager->getOpenWindow (WindowManager::mainWindowId)))
            return main->getMainContent().getContentPanel().getProfilesPanel().showQuitPrompt();

    // Reached when there are no windows, no bound device or no open main window: there is then no
    // profiles panel to ask, and the program quits without a prompt.
    quit();
}

void TeskClientApplication::handleCommandLine (const juce::String& commandLine, const juce::File& startFolder)
{
    const auto line = ControlCommandLine::parse (commandLine, startFolder);

    // Quitting wins over files: a command line with both "exitall" and profile names imports
    // nothing.
    if (line.quitRequested)
    {
        juce::Logger::writeToLog ("Quit requested by the command line");
        quit();
        return;
    }

    takeCommandLine (line);
}

void TeskClientApplication::takeCommandLine (const ControlCommandLine& line)
{
    // The refusals first and in one alert: they say why some of the files named will not come.
    auto refused = line.refused;

    // Files beyond the limit share one row: with notLooked at 3 the alert gains "3 more files"
    // instead of three names.
    if (line.notLooked > 0)
        refused.push_back ({ juce::String (line.notLooked) + " more files",
                             "a start names at most " + juce::String (ControlCommandLine::maximumLooked) + " files" });

    pendingImports.refuse (refused);

    for (const auto& file : line.profilesToImport)
    {
        juce::Logger::writeToLog ("import requested: " + file.getFullPathName());
        importProfile (file);
    }
}

void TeskClientApplication::showImportRefusals (const juce::StringArray& lines)
{
    // Without windows the program is ending: the log has them.
    if (windowManager == nullptr)
        return;

    shared::ui::AlertWindowManager::Request request;
    request.title = lines.size() == 1 ? "PROFILE NOT IMPORTED" : "PROFILES NOT IMPORTED";
    request.message = (lines.size() == 1 ? "This file cannot be imported:\n\n" : "These files cannot be imported:\n\n")
                    + lines.joinIntoString ("\n");
    request.buttons = { { "OKAY", true } };
    request.associatedComponent = windowManager->getOpenWindow (WindowManager::mainWindowId);
    // Has the callback run also when another alert takes this one's place, so that the queue still
    // hears that the refusals were shown.
    request.answerWhenReplaced = true;
    request.callback = [this] (int, juce::String) { pendingImports.refusalsShown(); };
    windowManager->getAlertWindowManager().showAlertWindow (std::move (request));
}

void TeskClientApplication::onDeviceTreeChanged (juce::ValueTree& device)
{
    // Follows the filter's report at once, while the windows get the device when the version check
    // calls onBindDevice. The two can therefore differ; imports go by the windows' device, not by
    // this one.
    currentDevice = device;
    versionCheck.onDeviceTreeChanged (device);
}

void TeskClientApplication::launchDeviceServer (const juce::String& arguments)
{
    launcher.launch (arguments);
}

void TeskClientApplication::showOutdatedServerAlert (const juce::String& serverVersion)
{
    const auto shownVersion = serverVersion.isEmpty() ? juce::String ("unknown") : serverVersion;
    juce::Logger::writeToLog ("The installed device server is outdated too: " + shownVersion);

    if (windowManager == nullptr)
        return;

    windowManager->getAlertWindowManager().showAlertWindow (makeOutdatedServerAlert (serverVersion));
}

shared::ui::AlertWindowManager::Request TeskClientApplication::makeOutdatedServerAlert (const juce::String& serverVersion)
{
    // An empty version reads as "(version unknown)" in the message. No callback is set, as the
    // answer changes nothing.
    const auto shownVersion = serverVersion.isEmpty() ? juce::String ("unknown") : serverVersion;

    shared::ui::AlertWindowManager::Request request;
    request.title = "Device Server Outdated";
    request.message = "The installed device server (version " + shownVersion + ") is older than this "
                    + juce::String (applicationName) + " (version " + applicationVersion
                    + ") and could not be replaced.\n\nPlease reinstall " + applicationName + ".";
    request.buttons = { { "OKAY" } };
    return request;
}

void TeskClientApplication::bindDevice (const juce::ValueTree& device)
{
    // Benchmarks and support read start-up from the log: when the device was bound, and how often.
    juce::Logger::writeToLog (device.isValid() ? "Device bound: " + device.getProperty ("name", "UNKNOWN-DEVICE").toString()
                                               : juce::String ("Device unbound"));

    // Before the windows rebind, so that they take the new device's histories.
    UndoManagerRegistry::getInstance()->setState (device);

    // An invalid device is passed on too: that is how the windows are unbound.
    if (windowManager != nullptr)
        windowManager->setDevice (device, valueModels);

    // Last, because a waiting import may start now, and startQueuedImport takes its device from
    // the windows. Asking the windows also keeps the queue waiting when a valid device arrives
    // while there are none.
    pendingImports.setDeviceBound (windowManager != nullptr && windowManager->getDevice().isValid());
}

void TeskClientApplication::importProfile (const juce::File& file)
{
    // An empty File means that the user is to be asked. A named file is queued even with no device
    // or window yet, whereas the request to choose one is dropped without a bound device.
    if (file != juce::File())
    {
        pendingImports.add (file);
        return;
    }

    // Asking for a file: the chooser replaces whatever import runs, and the queue goes on once it has ended.
    if (const auto device = windowManager != nullptr ? windowManager->getDevice() : juce::ValueTree(); device.isValid())
        profileImports.importProfile (*windowManager, device, valueModels, {});
}

void TeskClientApplication::startQueuedImport (const juce::File& file)
{
    // Without windows the program is ending: what waits is dropped with it.
    if (windowManager != nullptr)
        profileImports.importProfile (*windowManager, windowManager->getDevice(), valueModels, file.getFullPathName());
}

void TeskClientApplication::exportProfile (int index, const juce::String& name)
{
    // The index and name go on unchanged, so -1 and an empty name are left for the export dialogue
    // to resolve.
    if (windowManager != nullptr)
        profileExports.exportProfile (*windowManager, index, name);
}
