#include "streamdeck_plugin/plugin/Plugin.h"

#include <juce_events/juce_events.h>

Plugin::Plugin (ActionEnvironment env)
    : environment (std::move (env)), self (std::make_shared<Plugin*> (this))
{
}

Plugin::~Plugin()
{
    *self = nullptr;
    actions.clear();
    factory.reset();
}

void Plugin::setConnection (ESDConnection* newConnection)
{
    connection = newConnection;
}

void Plugin::handleHostEvent (const ESDHostEvent& event)
{
    if (! event.isActionEvent())
        return;

    juce::MessageManager::callAsync ([weak = std::weak_ptr<Plugin*> (self), event]
    {
        if (auto alive = weak.lock(); alive != nullptr && *alive != nullptr)
            (*alive)->deliverHostEvent (event);
    });
}

void Plugin::deliverHostEvent (const ESDHostEvent& event)
{
    if (auto action = GetOrCreateAction (event.action, event.context))
        action->handleHostEvent (event);
}

std::shared_ptr<ESDWidgetAction> Plugin::GetOrCreateAction (const juce::String& actionId, const juce::String& context)
{
    if (auto found = actions.find (context.toStdString()); found != actions.end())
        return found->second;

    if (device.isValid() && service != nullptr)
        return createActions (actionId, context);

    deferred.emplace_back (actionId.toStdString(), context.toStdString());
    return {};
}

std::shared_ptr<ESDWidgetAction> Plugin::createActions (const juce::String& actionId, const juce::String& context)
{
    if (! device.isValid() || service == nullptr || connection == nullptr)
        return {};

    if (factory == nullptr)
        factory = std::make_unique<ActionFactory> (*connection, device, service, environment);

    auto action = factory->createAction (actionId, context);

    if (action == nullptr)
        return {};

    // A context made twice (deferred twice before the device came) keeps its first action.
    return actions.emplace (context.toStdString(), std::move (action)).first->second;
}

void Plugin::deviceAdded (const juce::ValueTree& newDevice, std::shared_ptr<shared::ValueModelService> newService)
{
    log ("Device added: " + newDevice.getProperty ("name", "UNKNOWN-DEVICE").toString());

    // A device that comes while another is bound replaces it.
    if (device.isValid())
        deviceOrNodeRemoved();

    device = newDevice;
    service = std::move (newService);

    const auto waiting = std::exchange (deferred, {});

    for (const auto& [actionId, context] : waiting)
        if (createActions (actionId, context) != nullptr && connection != nullptr)
            connection->getSettings (context);
}

void Plugin::deviceOrNodeRemoved()
{
    log ("Device removed or node removed");

    for (const auto& [context, action] : actions)
    {
        // The host keeps the last picture it was sent: a key of a device gone says so.
        action->setAvailable (false);
        deferred.emplace_back (action->getActionId().toStdString(), context);
    }

    device = {};
    actions.clear();
    factory.reset();
}

void Plugin::log (const juce::String& text)
{
    const auto line = "Plugin.cpp: " + text;
    juce::Logger::writeToLog (line);

    if (connection != nullptr)
        connection->logMessage (line);
}
