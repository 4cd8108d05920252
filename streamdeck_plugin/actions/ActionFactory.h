#pragma once

#include "streamdeck_plugin/actions/ProfileActionContainer.h"
#include "streamdeck_plugin/actions/SpeakerGroupHelper.h"
#include "streamdeck_plugin/actions/ESDWidgetAction.h"

/** Makes the action for a placed key or dial from its action id ("com.maronel.tavra" and a suffix,
    compared exactly) over one device's tree, and owns what several actions share: the speaker groups
    and the profile keys' container. Actions it made must be destroyed before it. Message thread only.
*/
class ActionFactory
{
public:
    ActionFactory (ESDConnection& connection, juce::ValueTree device, std::shared_ptr<shared::ValueModelService> service,
                   ActionEnvironment environment = {});
    ~ActionFactory();

    /** The action, or none for an unknown id or when a parameter it needs is not in the tree. */
    std::shared_ptr<ESDWidgetAction> createAction (const juce::String& actionId, const juce::String& context);

    static constexpr const char* actionPrefix = "com.maronel.tavra";

private:
    /** An action without settings whose pictures are the package's (the toggles, the reference key). */
    std::shared_ptr<ESDWidgetAction> createFixed (const juce::String& actionId, const juce::String& context);
    std::shared_ptr<ESDWidgetAction> createToggle (const juce::String& actionId, const juce::String& context, const juce::ValueTree& param);

    ESDConnection& connection;
    juce::ValueTree device;
    std::shared_ptr<shared::ValueModelService> service;
    ActionEnvironment environment;
    std::unique_ptr<SpeakerGroupHelper> groups;
    std::unique_ptr<ProfileActionContainer> profiles;
};
