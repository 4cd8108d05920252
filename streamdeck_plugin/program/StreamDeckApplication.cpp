/*
 * Ties the life of the host connection to that of the program and passes the current device on to
 * the plug-in. A valid command line starts the network side first, then the plug-in, its
 * connection and the device filter, and last the thread that runs the connection. Device reports
 * go through currentDevice, which decides whether the plug-in hears of a removal, an addition or
 * both. Every way to end, be it a signal, a bad command line or the end of the connection, goes
 * through systemRequestedQuit(), and shutdown() then takes the objects apart.
 */
#include "StreamDeckApplication.h"

#include "streamdeck_plugin/plugin/StreamDeckCommandLine.h"
#include "platform/CrashHandler.h"
#include "shared/model/tree/TreeIds.h"

#include "shared/model/devices/ShownProducts.h"

namespace
{
    /** The control program's settings, but without a UDP receiver: the plug-in shows no meters, and the
        server sends its meters (about 16 a second) to every client that announced a UDP port.
    */
    maronel::network::NetworkControllerConfig makeConfig()
    {
        auto config = maronel::network::makeProgramControllerConfig();
        config.receivesUdp = false;
        return config;
    }

    juce::String nameOf (const juce::ValueTree& device)
    {
        return device.getProperty ("name", "UNKOWN-DEVICE").toString();
    }

    // How long the host gets to answer our close before the connection is dropped.
    constexpr int closeWaitMs = 3000;
}

StreamDeckApplication::StreamDeckApplication (tavra::platform::SingleInstance* singleInstance)
    : juce::Thread ("Maronel StreamDeck Thread"),
      instance (singleInstance),
      logger ("com.maronel.maronel-plugin", "TavraSDPlgn_Log_", shared::MaronelLogger::makeBanner ({}, applicationVersion)),
      controller (makeConfig(), { 0, maronel::network::NodeType::ControlClient, "TAVRA Control SD Plugin" }),
      deviceClient (controller),
      valueModels (std::make_shared<shared::ValueModelService> (valueModelFactories)),
      lookupFactory (std::make_shared<shared::LookupTableValueModelFactory>()),
      rangeFactory (std::make_shared<shared::RangeValueModelFactory>()),
      nodeConnector (controller.getNodeStateManager(),
                     [this] (maronel::network::INode& node) { onNodeAdded (node); },
                     [this] (maronel::network::INode& node) { onNodeRemoved (node); }),
      self (std::make_shared<StreamDeckApplication*> (this))
{
    // Stays the exit code until parseCommandLine() accepts the arguments and sets 0.
    setApplicationReturnValue (-1);
    tavra::platform::installCrashHandler ("TAVRA Control crashed!");

    valueModels->registerFactory (lookupFactory);
    valueModels->registerFactory (rangeFactory);
}

StreamDeckApplication::~StreamDeckApplication()
{
    *self = nullptr;
    // The thread uses the connection, and the connection was made with a reference to the plug-in,
    // so they go in that order. After a normal shutdown() these are already gone and the calls do
    // nothing.
    stopThread (closeWaitMs);
    connection.reset();
    deviceFilter.reset();
    plugin.reset();
}

bool StreamDeckApplication::parseCommandLine (const juce::String& commandLine)
{
    juce::Logger::writeToLog ("Command line: " + commandLine);

    const auto parsed = StreamDeckCommandLine::parse (commandLine);

    if (! parsed)
        return false;

    arguments = *parsed;
    setApplicationReturnValue (0);
    return true;
}

void StreamDeckApplication::initialise (const juce::String& commandLine)
{
    if (! parseCommandLine (commandLine))
    {
        juce::Logger::writeToLog ("Invalid command line arguments");
        systemRequestedQuit();
        return;
    }

    if (instance != nullptr)
        instance->serve ([this] (const juce::String& line) { anotherInstanceStarted (line); });

    terminationSignals = std::make_unique<tavra::platform::TerminationSignals> ([this] (int signal)
    {
        juce::Logger::writeToLog ("Quit requested by signal " + juce::String (signal));
        systemRequestedQuit();
    });

    controller.start ({});
    localServers.start();

    // A running thread is still inside the present connection, which must not be replaced under
    // it.
    if (isThreadRunning())
        return;

    // An old connection refers to the old plug-in, so it has to go before the next line replaces
    // that.
    connection.reset();
    plugin = std::make_unique<Plugin>();
    connection = std::make_unique<ESDConnectionManager> (arguments, *plugin);
    plugin->setConnection (connection.get());

    // Must come after the plug-in is made. A device reported while plugin is null would be stored
    // in currentDevice but not handed on, and later reports of the same device would be dropped as
    // unchanged.
    deviceFilter = std::make_unique<shared::NetworkDeviceFilter> (deviceClient.getConnectedNodesTree(),
                                                                  shared::shownProductIds(),
                                                                  [this] (juce::ValueTree& device) { onDeviceTreeChanged (device); });
    // Last, because run() reads connection from the new thread.
    startThread();
}

void StreamDeckApplication::run()
{
    if (connection != nullptr && ! connection->run())
        juce::Logger::writeToLog ("The Stream Deck host could not be reached");

    // Quitting touches the application and its message loop, so it is posted to the message
    // thread. The weak pointer and the null check cover an application that is destroyed before
    // the message is delivered.
    juce::MessageManager::callAsync ([weak = std::weak_ptr<StreamDeckApplication*> (self)]
    {
        if (auto alive = weak.lock(); alive != nullptr && *alive != nullptr)
            (*alive)->systemRequestedQuit();
    });
}

// May be called repeatedly: shutdown() calls it again after a normal quit, and the stop message
// already sent makes that call return early. After a rejected command line plugin and connection
// are null, so only the network side is stopped and the exit code stays -1.
void StreamDeckApplication::systemRequestedQuit()
{
    juce::Logger::writeToLog ("systemRequestedQuit");

    if (juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        return;

    // Events that come now are not handled: the connection's thread must not wait for room to close.
    if (plugin != nullptr)
        plugin->stopTakingEvents();

    // A connection the host has closed already has nothing left to close.
    if (connection != nullptr && isThreadRunning() && connection->isOpen())
    {
        juce::Logger::writeToLog ("Shutting down connection...");
        // A result of close() that converts to true counts as failure and gives exit code 1.
        setApplicationReturnValue (connection->close() ? 1 : 0);
    }

    localServers.stop();
    controller.stop();
    quit();
}

// Waits up to closeWaitMs for the thread to end by itself, then stops the connection and waits as
// long again, so a silent host can hold up the exit for about six seconds.
void StreamDeckApplication::shutdown()
{
    systemRequestedQuit();
    terminationSignals.reset();

    // The host answers our close and the connection's loop ends; one that does not answer is dropped.
    if (isThreadRunning() && ! waitForThreadToExit (closeWaitMs) && connection != nullptr)
        connection->stop();

    // Past its timeout this ends the thread by force. Only then may the connection be destroyed;
    // the filter goes before the plug-in because its callback reaches it.
    stopThread (closeWaitMs);
    deviceFilter.reset();
    connection.reset();
    plugin.reset();
    juce::Logger::writeToLog ("Shutdown");
}

void StreamDeckApplication::anotherInstanceStarted (const juce::String&)
{
    juce::Logger::writeToLog ("Another instance started");
}

void StreamDeckApplication::unhandledException (const std::exception* exception, const juce::String&, int lineNumber)
{
    juce::Logger::writeToLog ("Unhandled exception: " + juce::String (exception != nullptr ? exception->what() : "unknown")
                              + " line: " + juce::String (lineNumber));
}

void StreamDeckApplication::onDeviceTreeChanged (juce::ValueTree& device)
{
    // The filter reports the device again whenever anything below the servers' trees comes or goes.
    if (device == currentDevice)
        return;

    // The new device is stored before the callbacks run. Going from A to B reports A removed, then
    // B added; going from A to an invalid tree reports only the removal.
    const auto previous = std::exchange (currentDevice, device);

    if (previous.isValid())
        onDeviceRemoved (previous);

    if (device.isValid())
        onDeviceAdded (device);
}

void StreamDeckApplication::onDeviceAdded (const juce::ValueTree& device)
{
    // Bound to the device before the plug-in gets it; both work on the same value model service.
    receivedModels.bind (device);

    juce::Logger::writeToLog ("Device added: " + nameOf (device));

    if (plugin != nullptr)
        plugin->deviceAdded (device, valueModels);
}

void StreamDeckApplication::onDeviceRemoved (const juce::ValueTree& device)
{
    juce::Logger::writeToLog ("Device removed: " + nameOf (device));

    if (plugin != nullptr)
        plugin->deviceOrNodeRemoved();
}

void StreamDeckApplication::onNodeAdded (maronel::network::INode& node)
{
    juce::Logger::writeToLog ("Node added: " + node.getName());
}

void StreamDeckApplication::onNodeRemoved (maronel::network::INode& node)
{
    juce::Logger::writeToLog ("Node removed: " + node.getName());

    if (plugin != nullptr && currentDevice.isValid())
    {
        // Cleared so that the same device counts as new when the filter reports it again. If the
        // filter reports an invalid tree instead, that equals the cleared one and the plug-in is
        // not told twice.
        currentDevice = {};
        plugin->deviceOrNodeRemoved();
    }
}
