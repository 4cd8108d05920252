#pragma once

#include "control_app/shell/QuitOnlyLog.h"
#include "control_app/shell/ControlCommandLine.h"
#include "control_app/shell/DeviceServerLauncher.h"
#include "control_app/shell/DeviceServerVersionCheck.h"
#include "control_app/shell/ProfileExportDialogue.h"
#include "control_app/shell/ProfileImportDialogueManager.h"
#include "control_app/shell/ProfileImportQueue.h"
#include "control_app/shell/WindowManager.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "shared/model/devices/MeterClient.h"
#include "shared/model/devices/NetworkDeviceClient.h"
#include "shared/model/devices/NetworkDeviceFilter.h"
#include "shared/model/values/LookupTableValueModelFactory.h"
#include "shared/model/values/RangeValueModelFactory.h"
#include "shared/model/values/ValueModelService.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/discovery/LocalServerFinder.h"
#include "shared/network/logging/MaronelLogger.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** TAVRA Control: finds the device server on this machine (starting the installed one when none
    runs), mirrors the first TAVRA or TAVRA Mini it publishes and shows it in the main window.

    Services are made in the order below and end in reverse. One instance runs per user: a later
    start hands its command line over (see main) and ends; "exitall" makes the running one quit.
    Quitting never stops the device server.
*/
class TeskClientApplication : public juce::JUCEApplication
{
public:
    static constexpr const char* applicationName = "TAVRA Control";
    static constexpr const char* applicationVersion = "1.3.5";


    /** instance: this process's hold on being the one control program (not owned; null in tests). */
    explicit TeskClientApplication (tavra::platform::SingleInstance* instance = nullptr);
    ~TeskClientApplication() override;

    const juce::String getApplicationName() override       { return applicationName; }
    const juce::String getApplicationVersion() override    { return applicationVersion; }

    /** The single-instance hand-off is the program's own (see main). */
    bool moreThanOneInstanceAllowed() override             { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** Quits on "exitall"; queues the profile files it names for import, and tells the user (and the log)
        which named files are not imported and why. Relative paths are read against the folder the start
        was made in, which every start names (ControlCommandLine::withStartFolder); startFolder stands in
        for a command line that does not.
    */
    void handleCommandLine (const juce::String& commandLine, const juce::File& startFolder = {});

    /** The device filter's report: a device of a wanted product, or an invalid tree when it went. */
    void onDeviceTreeChanged (juce::ValueTree& device);

    void launchDeviceServer (const juce::String& arguments);

    /** Tells the user (and the log) that the installed device server is older than this program and
        could not be replaced: nothing else will fix it, so it is said once, with one OKAY button.
    */
    void showOutdatedServerAlert (const juce::String& serverVersion);

    /** That alert (no associated window), with the button the program's other alerts have. */
    static shared::ui::AlertWindowManager::Request makeOutdatedServerAlert (const juce::String& serverVersion);

    /** Commands 9 and 10: a profile file to import (none: ask for one), and the export of the profile at
        an index (-1: the active one) under a name (empty: its own). Files given on the command line, by a
        later start or by a drop wait in turn: each is imported once a device is bound and the import
        before it has ended.
    */
    void importProfile (const juce::File& file);
    void exportProfile (int index, const juce::String& name);

    /** Null before initialise and after shutdown. */
    WindowManager* getWindowManager() const noexcept                    { return windowManager.get(); }

    const juce::ValueTree& getCurrentDevice() const noexcept           { return currentDevice; }
    shared::ValueModelServicePtr getValueModelService() const noexcept  { return valueModels; }

private:
    void bindDevice (const juce::ValueTree& device);
    void startQueuedImport (const juce::File& file);
    void showImportRefusals (const juce::StringArray& lines);
    void takeCommandLine (const ControlCommandLine& line);

    tavra::platform::SingleInstance* const instance;
    QuitOnlyLog quitOnlyLog; // before anything that logs
    // None for a start that only quits: with no instance running it has nothing to quit, and a log file
    // of its own would split the session's log in two (the device server starts one so at its quit).
    std::unique_ptr<shared::MaronelLogger> logger;
    maronel::network::NetworkController controller;

    // This user's server on this machine, found also where no DNS-SD daemon runs.
    maronel::network::LocalServerFinder localServers { controller.getNodeStateManager() };
    shared::MeterClient meterClient;
    shared::NetworkDeviceClient deviceClient;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<WindowManager> windowManager;
    ProfileImportDialogueManager profileImports;
    ProfileExportDialogue profileExports;
    ProfileImportQueue pendingImports { [this] (const juce::File& file) { startQueuedImport (file); },
                                        [this] (const juce::StringArray& lines) { showImportRefusals (lines); } };

    shared::ValueModelFactoryRegistry valueModelFactories;
    shared::ValueModelServicePtr valueModels;
    std::shared_ptr<shared::LookupTableValueModelFactory> lookupFactory;
    std::shared_ptr<shared::RangeValueModelFactory> rangeFactory;
    juce::ValueTree currentDevice;

    DeviceServerLauncher launcher;
    DeviceServerVersionCheck versionCheck;

    // Last: it may report a device while it is made, and everything it reports to exists by then.
    shared::NetworkDeviceFilter deviceFilter;

    std::unique_ptr<tavra::platform::TerminationSignals> terminationSignals;

    JUCE_DECLARE_NON_COPYABLE (TeskClientApplication)
};
