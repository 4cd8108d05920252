#pragma once

#include "shared/model/values/ReceivedValueModels.h"
#include "streamdeck_plugin/host/ESDConnectionManager.h"
#include "streamdeck_plugin/plugin/LocalNodeAutoConnect.h"
#include "streamdeck_plugin/plugin/Plugin.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "shared/model/devices/NetworkDeviceClient.h"
#include "shared/model/devices/NetworkDeviceFilter.h"
#include "shared/model/values/LookupTableValueModelFactory.h"
#include "shared/model/values/RangeValueModelFactory.h"
#include "shared/model/values/ValueModelService.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/discovery/LocalServerFinder.h"
#include "shared/network/logging/MaronelLogger.h"

#include <juce_events/juce_events.h>

#include <memory>

/** TAVRAControlSD, the program the Stream Deck host starts with its command line: a second client of
    this machine's device server, mirroring its first TAVRA or TAVRA Mini, and the Stream Deck plug-in
    whose keys and dials write to that mirror. The host connection runs on a thread of its own; when the
    host closes it the program ends. No window.

    Exit code -1 for a command line that is not the host's, 1 when closing the host connection failed,
    else 0. One instance runs per user: a later start hands over and ends.
*/
class StreamDeckApplication : public juce::JUCEApplicationBase,
                              private juce::Thread
{
public:
    /** The single instance's name (the application name the framework asks for is empty). */
    static constexpr const char* applicationName = "TAVRAControlSD";
    static constexpr const char* applicationVersion = "1.3.5";


    explicit StreamDeckApplication (tavra::platform::SingleInstance* instance = nullptr);
    ~StreamDeckApplication() override;

    const juce::String getApplicationName() override       { return {}; }
    const juce::String getApplicationVersion() override    { return applicationVersion; }

    /** The single-instance hand-off is the program's own (see main). */
    bool moreThanOneInstanceAllowed() override             { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String& sourceFile, int lineNumber) override;

private:
    void run() override;

    bool parseCommandLine (const juce::String& commandLine);
    void onDeviceTreeChanged (juce::ValueTree& device);
    void onDeviceAdded (const juce::ValueTree& device);
    void onDeviceRemoved (const juce::ValueTree& device);
    void onNodeAdded (maronel::network::INode& node);
    void onNodeRemoved (maronel::network::INode& node);

    tavra::platform::SingleInstance* const instance;
    shared::MaronelLogger logger;
    maronel::network::NetworkController controller;
    shared::NetworkDeviceClient deviceClient;

    shared::ValueModelFactoryRegistry valueModelFactories;
    shared::ValueModelServicePtr valueModels;
    std::shared_ptr<shared::LookupTableValueModelFactory> lookupFactory;
    std::shared_ptr<shared::RangeValueModelFactory> rangeFactory;
    shared::ReceivedValueModels receivedModels { *valueModels };

    streamdeck::LocalNodeAutoConnect nodeConnector;
    // This user's server on this machine, found also where no DNS-SD daemon runs.
    maronel::network::LocalServerFinder localServers { controller.getNodeStateManager() };

    ESDConnectionManager::Arguments arguments;
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<ESDConnectionManager> connection;
    juce::ValueTree currentDevice;

    // Last: it may report a device while it is made, and everything it reports to exists by then.
    std::unique_ptr<shared::NetworkDeviceFilter> deviceFilter;
    std::unique_ptr<tavra::platform::TerminationSignals> terminationSignals;

    // Quit requests posted by the connection thread find the application gone after this is reset.
    std::shared_ptr<StreamDeckApplication*> self;

    JUCE_DECLARE_NON_COPYABLE (StreamDeckApplication)
};
