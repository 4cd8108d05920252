#pragma once

#include "streamdeck_plugin/actions/ActionFactory.h"
#include "streamdeck_plugin/host/ESDBasePlugin.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/** The plug-in as the host connection meets it: finds the action of each placed key or dial (its
    context), making it from its action id over the current device, and hands it the host's events.

    Events come on the connection's thread and are posted to the message thread in arrival order;
    everything else runs on the message thread. Without a device, a context an event names is noted
    (the event is dropped) and its action is made when the device arrives, with its settings asked of
    the host again. When the device or its server goes, the keys show that they are unavailable and
    every action goes back to that list.
*/
class Plugin : public ESDBasePlugin
{
public:
    Plugin (ActionEnvironment environment = {});
    ~Plugin() override;

    /** Where operations and host log lines go (not owned); set before the connection runs. */
    void setConnection (ESDConnection* connection);

    /** Connection thread: posts the event to the message thread. */
    void handleHostEvent (const ESDHostEvent& event) override;

    /** Message thread: the event delivered to its action, made when needed. */
    void deliverHostEvent (const ESDHostEvent& event);

    std::shared_ptr<ESDWidgetAction> GetOrCreateAction (const juce::String& actionId, const juce::String& context);
    std::shared_ptr<ESDWidgetAction> createActions (const juce::String& actionId, const juce::String& context);

    void deviceAdded (const juce::ValueTree& device, std::shared_ptr<shared::ValueModelService> service);
    void deviceOrNodeRemoved();

    /** A line for the program's log and the host's ("Plugin.cpp: " and the text). */
    void log (const juce::String& text);

    const std::vector<std::pair<std::string, std::string>>& getDeferred() const noexcept   { return deferred; }
    size_t getActionCount() const noexcept     { return actions.size(); }
    bool hasDevice() const noexcept            { return device.isValid(); }

private:
    ActionEnvironment environment;
    ESDConnection* connection = nullptr;
    std::vector<std::pair<std::string, std::string>> deferred;
    std::map<std::string, std::shared_ptr<ESDWidgetAction>> actions;
    juce::ValueTree device;
    std::shared_ptr<shared::ValueModelService> service;
    std::unique_ptr<ActionFactory> factory;

    // Events posted before this plug-in ended find it gone.
    std::shared_ptr<Plugin*> self;

    JUCE_DECLARE_NON_COPYABLE (Plugin)
};
